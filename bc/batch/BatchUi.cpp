#include "BatchUi.h"

#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<IBatchUi> g_ui;
}

namespace BatchUi {

void Set(std::shared_ptr<IBatchUi> ui)
{
    std::lock_guard lock(g_mutex);
    g_ui = std::move(ui);
}

std::shared_ptr<IBatchUi> Get()
{
    std::lock_guard lock(g_mutex);
    return g_ui;
}

} // namespace BatchUi
