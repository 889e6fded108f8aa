// Picture checker: the entries of a thumbnail page checked for playability on a thread of their own.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class clalert_check : public QObject {
    Q_OBJECT
public:
    explicit clalert_check(QObject* parent = nullptr);
    ~clalert_check() override;

    // The page's entries, provider URLs as the thumbnail screens hold them.
    void setFiles(const QStringList& files) { m_listFilePath = files; }

    // 1 for a picture wider than 4000 or higher than 3000 pixels, else 0 (also when unreadable).
    static int isOversizedPicture(const QString& path);
    // 0 when the entry (a provider URL) can be played, 1 when it cannot.
    static int playability(const QString& entry, QString* path);

public slots:
    // Reports every entry once, in list order, then emits sigClosed().
    void thumbnail_alert_get();

signals:
    void alert_check_end(QString filepath, int iRet);
    void sigClosed();

private:
    QStringList m_listFilePath;
};
