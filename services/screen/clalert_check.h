// Picture checker as the screen model starts it: a list of files checked on a thread of its own.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class clalert_check : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void setFiles(const QStringList& files) = 0;

    // Makes the process's checker; unset while no checker is built into the program.
    static inline std::function<clalert_check*()> factory;

public slots:
    // Checks each file, emits alert_check_end per file, then sigClosed().
    virtual void thumbnail_alert_get() = 0;

signals:
    void alert_check_end(QString filepath, int iRet);
    void sigClosed();
};
