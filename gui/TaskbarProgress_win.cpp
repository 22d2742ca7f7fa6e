#include "TaskbarProgress.h"

#include <QWidget>

#include <shobjidl.h>
#include <windows.h>

// The taskbar's interface is made on first use, when the window has its
// native handle; a system without it (old Windows, wine without a taskbar)
// just shows nothing.
struct TaskbarProgress::Impl {
    QWidget* window = nullptr;
    ITaskbarList3* taskbar = nullptr;
    bool tried = false;
    bool comStarted = false;

    ITaskbarList3* get()
    {
        if (tried)
            return taskbar;
        tried = true;
        comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        void* created = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3, &created))) {
            taskbar = static_cast<ITaskbarList3*>(created);
            if (FAILED(taskbar->HrInit())) {
                taskbar->Release();
                taskbar = nullptr;
            }
        }
        return taskbar;
    }

    ~Impl()
    {
        if (taskbar)
            taskbar->Release();
        if (comStarted)
            CoUninitialize();
    }
};

TaskbarProgress::TaskbarProgress(QWidget* window) : m_impl(std::make_unique<Impl>())
{
    m_impl->window = window;
}

TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::setValue(int permille)
{
    if (ITaskbarList3* taskbar = m_impl->get()) {
        const auto handle = reinterpret_cast<HWND>(m_impl->window->winId());
        taskbar->SetProgressState(handle, TBPF_NORMAL);
        taskbar->SetProgressValue(handle, ULONGLONG(permille), 1000);
    }
}

void TaskbarProgress::clear()
{
    if (ITaskbarList3* taskbar = m_impl->get())
        taskbar->SetProgressState(reinterpret_cast<HWND>(m_impl->window->winId()), TBPF_NOPROGRESS);
}
