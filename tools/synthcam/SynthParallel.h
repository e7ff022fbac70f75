#pragma once
// Row-parallel loops of the synthetic camera's renderers: at most four threads, so fixture
// generation in tests leaves the other cores to the rest of the run.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace synthcam {

template <class F>
void parallelRows(int rows, F&& body) {
    const int threads = std::max(1, std::min(4, static_cast<int>(std::thread::hardware_concurrency())));
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int y = next++; y < rows; y = next++) body(y);
        });
    for (auto& th : pool) th.join();
}

}  // namespace synthcam
