// The two-core split: every half runs once, a split within a half does not
// wait for a worker that is taken, and what a half throws reaches the caller.
#include "parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <vector>

namespace importer {
namespace {

TEST(Parallel, ASplitWithinAHalfRunsItsHalvesInTurn)
{
    for (int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        setThreads(threads);
        std::atomic<int> ran{0};
        auto inner = [&] { bothHalves([&] { ++ran; }, [&] { ++ran; }); };
        bothHalves(inner, inner);
        EXPECT_EQ(ran.load(), 4);
        // A wavefront within a half: each row after the one above it.
        std::vector<int> order;
        bothHalves([&] { rowsInTurn(6, [&](int row, RowProgress& progress) {
                             progress.awaitAbove(row, 1);
                             order.push_back(row);
                             progress.finished(row, 1);
                         }); },
                   [] {});
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    }
    setThreads(2);
}

TEST(Parallel, WhatAHalfThrowsReachesTheCaller)
{
    setThreads(2);
    for (int throwing : {0, 1}) {
        SCOPED_TRACE(throwing);
        std::atomic<int> finished{0};
        auto half = [&](int which) {
            return [&, which] {
                if (which == throwing)
                    throw std::bad_alloc();
                ++finished;
            };
        };
        EXPECT_THROW(bothHalves(half(0), half(1)), std::bad_alloc);
        EXPECT_EQ(finished.load(), 1);
        // And the split works after it.
        std::atomic<int> ran{0};
        bothHalves([&] { ++ran; }, [&] { ++ran; });
        EXPECT_EQ(ran.load(), 2);
    }
}

} // namespace
} // namespace importer
