// The main of a program of several QtTest classes (test_classes.h), linked in from a library.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <vector>

#include "test_classes.h"

extern char** environ;

namespace velloran::testing {

namespace {

std::vector<TestClass>& TestClasses() {
    // Filled by static initialisers of the test files, in whatever order they run.
    static std::vector<TestClass> classes;
    return classes;
}

const TestClass* ClassNamed(const char* name) {
    for (const TestClass& testClass : TestClasses()) {
        if (std::strcmp(testClass.Name, name) == 0) {
            return &testClass;
        }
    }
    return nullptr;
}

// Runs testClass in this process, as QTEST_MAIN would run it alone; argv holds the program's
// name and QtTest's arguments.
int RunHere(const TestClass& testClass, int argc, char** argv) {
    testClass.InitMain();
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    return testClass.Run(argc, argv);
}

// Runs every class in a process of its own (this program, given the class's name and args);
// answers 0 when each of them passed, 1 otherwise.
int RunEachAlone(int argc, char** argv) {
    int failed = 0;
    for (const TestClass& testClass : TestClasses()) {
        std::vector<char*> args{argv[0], const_cast<char*>(testClass.Name)};
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        pid_t child = 0;
        int status = 0;
        if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args.data(), environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s: %s failed\n", argv[0], testClass.Name);
            failed = 1;
        }
    }
    return failed;
}

}  // namespace

bool AddTestClass(const TestClass& testClass) {
    TestClasses().push_back(testClass);
    return true;
}

}  // namespace velloran::testing

int main(int argc, char** argv) {
    using namespace velloran::testing;
    if (argc < 2 || argv[1][0] == '-') {
        return RunEachAlone(argc, argv);
    }
    const TestClass* testClass = ClassNamed(argv[1]);
    if (testClass == nullptr) {
        std::fprintf(stderr, "%s: no test class %s; the classes are:\n", argv[0], argv[1]);
        for (const TestClass& each : TestClasses()) {
            std::fprintf(stderr, "  %s\n", each.Name);
        }
        return 2;
    }
    // QtTest reads its own arguments after the program's name: the class's name goes.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return RunHere(*testClass, count, args.data());
}
