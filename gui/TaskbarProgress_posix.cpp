#include "TaskbarProgress.h"

struct TaskbarProgress::Impl {};

TaskbarProgress::TaskbarProgress(QWidget*) {}
TaskbarProgress::~TaskbarProgress() = default;
void TaskbarProgress::setValue(int) {}
void TaskbarProgress::clear() {}
