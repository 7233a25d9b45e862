#pragma once

// Several QtTest classes in one program, so that a folder's window tests compile, moc and link Qt
// once instead of once per class. Each class still runs alone, in a process of its own: the
// program's first argument names it, QtTest's own arguments follow
// (`app_tests FrmShredTest -functions`, and so ctest runs it). Without a class name the program
// runs every class in turn, each in a fresh process of itself, so that no class sees another's
// leftovers.

#include <QTest>

namespace velloran::testing {

struct TestClass {
    const char* Name;
    // The class's initMain(), when it has one, called before the application exists (as
    // QTEST_MAIN calls it).
    void (*InitMain)();
    // Runs the class's test functions under QtTest's arguments; answers QTest::qExec's result.
    int (*Run)(int argc, char** argv);
};

// Puts testClass on the program's list; answers true, for the static initialiser below.
bool AddTestClass(const TestClass& testClass);

}  // namespace velloran::testing

// In place of QTEST_MAIN(TestObject): the class joins the program's list (test_class_main.cpp).
#define VELLORAN_TEST_CLASS(TestObject)                                                           \
    [[maybe_unused]] static const bool velloranTestClass##TestObject =                            \
        ::velloran::testing::AddTestClass(                                                        \
            {#TestObject, &QTest::Internal::callInitMain<TestObject>, [](int argc, char** argv) { \
                 TestObject test;                                                                 \
                 QTEST_SET_MAIN_SOURCE_PATH                                                       \
                 return QTest::qExec(&test, argc, argv);                                          \
             }});
