/*
 * Each helper installs its effect in its constructor and undoes it in its destructor, so the
 * effect lasts only while the object lives. The helpers answer message boxes from a queue,
 * redirect settings and folders into a temporary directory, and switch the C library's TZ.
 */
#include "TestSupport.h"

#include "platform/Folders.h"
#include "platform/Settings.h"

#include <ctime>

namespace zz::test {

ScriptedMsgBox::ScriptedMsgBox() : m_previous(msgBoxService())
{
    setMsgBoxService(this);
}

ScriptedMsgBox::~ScriptedMsgBox()
{
    setMsgBoxService(nullptr);
}

// Keeps every request before answering. An Answer overwrites the check value or input text only
// when its flag is set, so answer(code) returns the code and leaves the request as the caller
// filled it.
int32_t ScriptedMsgBox::show(MsgBoxRequest &request)
{
    asked.push_back(request);
    if (m_answers.empty())
        return defaultAnswerOf(request);
    Answer a = m_answers.front();
    m_answers.pop_front();
    if (a.setCheck)
        request.checkValue = a.checkValue;
    if (a.setInput)
        request.inputText = a.input;
    return a.code;
}

SandboxDir::SandboxDir()
{
    SettingsStore::instance().setFile(m_dir.filePath(QStringLiteral("Zozivo.conf")));
    folders::setOverride({m_dir.path()}, m_dir.path());
}

SandboxDir::~SandboxDir()
{
    SettingsStore::instance().setFile(QString());
    folders::setOverride({}, {});
}

ZoneScope::ZoneScope(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    // tzset makes the C library read TZ again; without it, local-time conversions keep the zone
    // read earlier.
    tzset();
}

ZoneScope::~ZoneScope()
{
    if (m_had)
        qputenv("TZ", m_old);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace zz::test
