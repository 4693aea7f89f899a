#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

namespace vantrell::test {

// Points HOME and the XDG folders at a temporary folder for the life of the test process, so
// settings, the Documents folder and recordings never touch the machine or another test.
// XDG_RUNTIME_DIR stays: the sound server, the session bus and the keyring live there.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    static QString home();
    // Empties the settings and the temporary home, for a fresh start in each test function.
    static void reset();

private:
    QTemporaryDir m_dir;
};

}

// QTEST_GUILESS_MAIN / QTEST_MAIN with the temporary home set up before the application.
#define VANTRELL_TEST_MAIN_IMPL(AppClass, TestObject)                                                                  \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        vantrell::test::TestEnvironment environment;                                                                   \
        AppClass app(argc, argv);                                                                                      \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#define VANTRELL_TEST_MAIN(TestObject) VANTRELL_TEST_MAIN_IMPL(QCoreApplication, TestObject)
