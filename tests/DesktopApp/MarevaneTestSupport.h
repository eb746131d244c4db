#pragma once

#include "Marevane.h"
#include "MarevaneDemoCopy.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Helpers of the main window's tests: a private copy of the bundled demo
// project, and the window's widgets by object name.
namespace MarevaneTest
{
template <typename T> T* Child(QObject& parent, const char* name)
{
    T* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no child %s", name);
    return child;
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Types into one of the set-up dock's number fields as a user does.
inline void TypeInto(Marevane& window, const char* field, const QString& text)
{
    QLineEdit* edit = Child<QLineEdit>(window, field);
    edit->selectAll();
    edit->clear();
    QTest::keyClicks(edit, text);
}
} // namespace MarevaneTest
