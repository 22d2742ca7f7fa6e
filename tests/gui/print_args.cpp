// Prints its arguments, the program's own first, one a line as
// "<index>:[<argument>]", as the system split its command line: on Windows by
// CommandLineToArgvW, the rule the engine splits by; elsewhere as the shell
// passed them. The window tests paste the command-line preview into it.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

int main()
{
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args)
        return 1;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
        std::string text(size > 1 ? static_cast<std::size_t>(size - 1) : 0, '\0');
        if (size > 1)
            WideCharToMultiByte(CP_UTF8, 0, args[i], -1, text.data(), size, nullptr, nullptr);
        std::printf("%d:[%s]\n", i, text.c_str());
    }
    LocalFree(args);
    return 0;
}
#else
int main(int argc, char* argv[])
{
    for (int i = 0; i < argc; ++i)
        std::printf("%d:[%s]\n", i, argv[i]);
    return 0;
}
#endif
