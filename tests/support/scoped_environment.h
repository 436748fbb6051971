#pragma once
// An environment variable set for one scope of a test and put back as it was after (its value, or
// its absence), so that the tests after it in the same program find the folders they started with.
//
//   const ScopedEnvironment pdfFolder("VK_PDF_DIR", scratch.path());

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QString& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), previous_(qgetenv(name)) {
        qputenv(name_, value.toLocal8Bit());
    }
    ~ScopedEnvironment() {
        if (had_)
            qputenv(name_, previous_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray previous_;
};
