#pragma once
// A background task registry that only records: no task ever runs behind a test's back.

#include "BackgroundTasks.h"

#include <vector>

class RecordingTaskRegistry : public IBackgroundTaskRegistry {
public:
    std::vector<TaskRegistration> Registrations() const override { return tasks; }
    void Register(const TaskRegistration& task) override
    {
        std::erase_if(tasks, [&](const TaskRegistration& t) { return t.name == task.name; });
        tasks.push_back(task);
    }
    void UnregisterAll() override
    {
        tasks.clear();
        ++unregistered;
    }
    std::vector<TaskRegistration> tasks;
    int unregistered = 0;
};
