#pragma once
// File names as the file system holds them. Every path handed on as bytes (to the
// picture reader, the STL writer, the language folder) is converted here, the same
// way Qt converts the names of its own file access, so that a name the dialogs
// list is the name opened or written.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>

namespace plat {

inline std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The way back, for showing a path to the user.
inline QString ShownPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace plat
