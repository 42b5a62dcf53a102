// Where there are no threads (the web page's WebAssembly): the halves one
// after the other, which gives the same bytes as two cores.
#include "parallel.h"

namespace importer {

void setThreads(int) {}

void bothHalves(const std::function<void()>& first, const std::function<void()>& second)
{
    first();
    second();
}

} // namespace importer
