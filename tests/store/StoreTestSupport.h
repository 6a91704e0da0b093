#pragma once
// A fresh catalogue path per test, and raw access to its bytes.

#include "store/CatalogFile.h"
#include <QtCore/QFileInfo>
#include "store/StoreHost.h"
#include "support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <gtest/gtest.h>

namespace zz::test {

class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = sandbox.file(QStringLiteral("Zozivo.cd"));
        zz::CatalogPath = path;
    }
    void TearDown() override { zz::CatalogPath.clear(); }

    QByteArray bytes() const
    {
        zz::store::CatalogFile::flushAll();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void writeBytes(const QByteArray &b) const
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(b);
    }
    static int32_t i32(const QByteArray &b, int offset) { return qFromLittleEndian<int32_t>(b.constData() + offset); }

    SandboxDir sandbox;
    QString path;
};

} // namespace zz::test
