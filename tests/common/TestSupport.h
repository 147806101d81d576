#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tagwright::testing {

// Folder holding the media fixtures that tests/data/make-fixtures.sh made for this test run.
QString FixturePath(const QString& Name);

// Runs a tool (sox, lame, ffmpeg, ...) and fails the current test when it does not exit 0.
// Returns its standard output.
QByteArray RunTool(const QString& Program, const QStringList& Arguments);

// Writes Bytes to Folder/Name and returns the full path.
QString WriteFile(const QString& Folder, const QString& Name, const QByteArray& Bytes);
QByteArray ReadFile(const QString& Path);

}  // namespace tagwright::testing
