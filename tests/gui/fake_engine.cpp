// A stand-in for the engine in runner tests. It follows the script in the
// environment variable SARVO_FAKE_SCRIPT, one step per line:
//   out TEXT    write TEXT to standard output (\r, \n, \t and \\ are escapes)
//   err TEXT    the same on standard error
//   args        write each argument as "<index>:[<argument>]" and CR LF
//   self        write the path of this program's file, as the system has it, and CR LF
//   console     write "console window" when the program has a console window of
//               its own (Windows), else "no console window", and CR LF
//   pid         append the process id and a line end to the file named by
//               SARVO_FAKE_PIDS
//   log         append the arguments, joined by tabs, and a line end to the
//               file named by SARVO_FAKE_LOG
//   progress DONE TOTAL
//               write the front-end's progress line (EngineOutput.h) and CR LF
//   sleep MS    wait MS milliseconds
//   flood       write numbered lines without pause until killed
//   hang        wait until killed
//   exit CODE   end with CODE
//   if TEXT STEP
//               run STEP only when an argument holds TEXT (no blanks in TEXT)
//   unless TEXT STEP
//               run STEP only when no argument holds TEXT
// Without a script it writes a start line and ends with 0.
#include "rules/EngineOutput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#define getpid _getpid
#else
#include <filesystem>
#include <unistd.h>
#endif

namespace {

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

void Write(std::FILE* stream, const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string OwnPath()
{
#ifdef _WIN32
    char path[4 * MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
#else
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    const char* script = std::getenv("SARVO_FAKE_SCRIPT");
    if (!script) {
        Write(stdout, "Sarvo Start\r\n");
        return 0;
    }
    std::istringstream steps(script);
    std::string step;
    while (std::getline(steps, step)) {
        std::size_t blank = step.find(' ');
        std::string verb = step.substr(0, blank);
        std::string rest = blank == std::string::npos ? std::string() : step.substr(blank + 1);
        if (verb == "if" || verb == "unless") {
            const std::size_t end = rest.find(' ');
            const std::string text = rest.substr(0, end);
            bool held = false;
            for (int i = 1; i < argc; ++i)
                held = held || std::string(argv[i]).find(text) != std::string::npos;
            if (held != (verb == "if") || end == std::string::npos)
                continue;
            step = rest.substr(end + 1);
            blank = step.find(' ');
            verb = step.substr(0, blank);
            rest = blank == std::string::npos ? std::string() : step.substr(blank + 1);
        }
        if (verb == "out") {
            Write(stdout, Unescape(rest));
        } else if (verb == "err") {
            Write(stderr, Unescape(rest));
        } else if (verb == "args") {
            for (int i = 1; i < argc; ++i)
                Write(stdout, std::to_string(i - 1) + ":[" + argv[i] + "]\r\n");
        } else if (verb == "console") {
#ifdef _WIN32
            const bool window = GetConsoleWindow() != nullptr;
#else
            const bool window = false;
#endif
            Write(stdout, window ? "console window\r\n" : "no console window\r\n");
        } else if (verb == "self") {
            Write(stdout, OwnPath() + "\r\n");
        } else if (verb == "pid") {
            if (const char* file = std::getenv("SARVO_FAKE_PIDS"))
                std::ofstream(file, std::ios::app) << getpid() << '\n';
        } else if (verb == "log") {
            if (const char* file = std::getenv("SARVO_FAKE_LOG")) {
                std::ofstream log(file, std::ios::app | std::ios::binary);
                for (int i = 1; i < argc; ++i)
                    log << (i > 1 ? "\t" : "") << argv[i];
                log << '\n';
            }
        } else if (verb == "progress") {
            std::istringstream figures(rest);
            sv::output::ByteProgress progress;
            figures >> progress.done >> progress.total;
            Write(stdout, sv::output::FormatMachineProgress(progress) + std::string(sv::output::LineEnd));
        } else if (verb == "sleep") {
            Pause(std::atoi(rest.c_str()));
        } else if (verb == "flood") {
            for (long n = 0;; ++n)
                Write(stdout, "line " + std::to_string(n) + "\r\n");
        } else if (verb == "hang") {
            for (;;)
                Pause(100);
        } else if (verb == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}
