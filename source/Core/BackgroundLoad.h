#pragma once
// A background loader as the editor sees it: whether it loads now and how far it is (0 to 1). The
// loader's threads write both; readers on any thread load them relaxed and may see a value one
// step late, which the next refresh mends.

#include <atomic>

struct BackgroundLoad
{
    std::atomic<bool> busy{false};
    std::atomic<double> progress{1.0};
};
