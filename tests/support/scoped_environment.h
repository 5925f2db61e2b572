#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#ifdef _WIN32
#include <cstdlib>
#endif
#include <optional>

// Sets an environment variable, or unsets it for nullopt, while it lives. On Windows through
// the wide environment, so that names outside the ANSI code page survive.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* variable, const std::optional<QString>& value)
        : name(variable),
          saved(qEnvironmentVariableIsSet(variable) ? std::optional(qEnvironmentVariable(variable))
                                                    : std::nullopt)
    {
        Set(value);
    }
    ~ScopedEnvironment() { Set(saved); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Set(const std::optional<QString>& value)
    {
#ifdef _WIN32
        // "NAME=" removes it.
        _wputenv(
            (QString::fromUtf8(name) + '=' + value.value_or(QString())).toStdWString().c_str());
#else
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
#endif
    }

    const char* name;
    std::optional<QString> saved;
};
