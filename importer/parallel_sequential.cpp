// Where there are no threads (the web page's WebAssembly): the halves one
// after the other and the rows in order, which gives the same bytes as two
// cores.
#include "parallel.h"

namespace importer {

void setThreads(int) {}

void bothHalves(const std::function<void()>& first, const std::function<void()>& second)
{
    first();
    second();
}

RowProgress::RowProgress(int) {}
void RowProgress::awaitAbove(int, int) const {}
void RowProgress::finished(int, int) {}

void rowsInTurn(int rows, const std::function<void(int row, RowProgress& progress)>& work)
{
    RowProgress progress(rows);
    for (int row = 0; row < rows; ++row)
        work(row, progress);
}

} // namespace importer
