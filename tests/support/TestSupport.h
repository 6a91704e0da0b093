#pragma once
// Shared test helpers: a temporary folder per test, a scripted message box,
// the C library's zone for a while.

#include "platform/MsgBox.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <deque>
#include <vector>

namespace zz::test {

// Answers message boxes from a queue (default button when empty) and keeps
// every request for the test to inspect. Installs itself while alive.
class ScriptedMsgBox : public IMsgBoxService
{
public:
    ScriptedMsgBox();
    ~ScriptedMsgBox() override;
    int32_t show(MsgBoxRequest &request) override;

    struct Answer
    {
        int32_t code;
        bool setCheck = false;
        bool checkValue = false;
        QString input;
        bool setInput = false;
    };
    void answer(int32_t code) { m_answers.push_back({code}); }
    void answerChecked(int32_t code, bool check) { m_answers.push_back({code, true, check}); }
    void answerInput(int32_t code, const QString &text) { m_answers.push_back({code, false, false, text, true}); }

    std::vector<MsgBoxRequest> asked;

private:
    std::deque<Answer> m_answers;
    IMsgBoxService *m_previous;
};

// A fresh temporary folder; settings and written files of the program are
// redirected into it for the test's lifetime.
class SandboxDir
{
public:
    SandboxDir();
    ~SandboxDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The C library's zone (TZ) while the object lives.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone);
    ~ZoneScope();

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace zz::test
