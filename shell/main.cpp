// The program's entry: UTF-8 arguments, the global locale, the one main window and its run.
#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/HostCode.h"
#include "base/Log.h"
#include "shell/MainWindow.h"

namespace {

// Arguments as UTF-8. The system's narrow texts are UTF-8 already, so this is the text itself.
std::string utf8FromAnsi(const std::string& text) {
    return text;
}

// The global locale: "en_US.UTF-8" when installed, else "C.UTF-8". Either way the standard
// library and the C runtime read narrow texts (arguments, dropped names, paths) as UTF-8.
void setGlobalLocale() {
    for (const char* name : {"en_US.UTF-8", "C.UTF-8"}) {
        try {
            std::locale::global(std::locale(name));
            logInfo("locale %s", name);
            return;
        } catch (const std::runtime_error&) {
        }
    }
    logWarning("locale: neither en_US.UTF-8 nor C.UTF-8 is installed, keeping \"%s\"",
               std::setlocale(LC_ALL, nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i) args.push_back(utf8FromAnsi(argv[i] ? argv[i] : ""));
    std::vector<char*> pointers;
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);

    setGlobalLocale();

    int result = 0;
    {
        Editor::MainWindow window;
        result = window.run(static_cast<int>(args.size()), pointers.data());
        hostCallback = nullptr;
    }
    return result != 0 ? 1 : 0;
}
