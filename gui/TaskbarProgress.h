// The run's progress on the window's taskbar button. Only Windows shows it
// (ITaskbarList3); elsewhere the calls do nothing.
#pragma once

#include <memory>

class QWidget;

class TaskbarProgress {
public:
    explicit TaskbarProgress(QWidget* window);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // `permille` of 1000 done.
    void setValue(int permille);
    // The button without progress again.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
