// The serial port's reader and writer.
#include "ClSerialPort.h"

#include "am_log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Opens a serial device by path, locks it, sets it to raw 9600 baud and moves bytes without
// blocking. The free function setPort returns an opened device, which ClSerialRead::setPort or
// ClSerialWrite::setPort then takes over. Incoming bytes go from the read notifier through
// slotRead and readAll to sigReceiveData. Outgoing bytes go from slotWrite into m_pending, and
// flush sends them, helped by the write notifier when the kernel's buffer is full.
ClSerialDevice::ClSerialDevice(QString path) : m_path(std::move(path)) {}

ClSerialDevice::~ClSerialDevice()
{
    close();
}

bool ClSerialDevice::open()
{
    const QByteArray path = m_path.toLocal8Bit();
    // O_NONBLOCK lets the loops in readAll and flush end with EAGAIN instead of waiting. O_NOCTTY
    // keeps the device from becoming the controlling terminal, and O_CLOEXEC keeps a started
    // program from inheriting the descriptor and, with it, the lock.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Another holder of the device keeps it: nothing is changed on it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = QStringLiteral("in use");
        ::close(fd);
        return false;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        // The error text is taken before the descriptor is closed, because close may change errno.
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    // CSIZE is a field of several bits, so it is cleared before CS8 is set. The result is 8 data
    // bits, no parity, one stop bit and no hardware flow control.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // With software flow control on, the bytes 0x11 and 0x13 could be taken as control signals
    // instead of data.
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, B9600) != 0 || ::cfsetospeed(&tio, B9600) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    // Set only after every step has succeeded, so a failed open leaves m_fd untouched.
    m_fd = fd;
    m_pReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_pReadNotifier, &QSocketNotifier::activated, this, &ClSerialDevice::readyRead);
    m_pWriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A port is writable nearly all the time, so this notifier would fire without end. flush
    // enables it only while bytes are left.
    m_pWriteNotifier->setEnabled(false);
    connect(m_pWriteNotifier, &QSocketNotifier::activated, this, &ClSerialDevice::flush);
    return true;
}

void ClSerialDevice::close()
{
    // The notifiers go before the descriptor is closed; otherwise they would watch a number that
    // may already belong to another file.
    delete m_pReadNotifier;
    m_pReadNotifier = nullptr;
    delete m_pWriteNotifier;
    m_pWriteNotifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);  // the lock goes with the descriptor
        m_fd = -1;
    }
    m_pending.clear();
}

void ClSerialDevice::clearInput()
{
    if (m_fd >= 0) {
        ::tcflush(m_fd, TCIFLUSH);
    }
}

QByteArray ClSerialDevice::readAll()
{
    QByteArray data;
    char buffer[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
        if (n > 0) {
            // Reading goes on until nothing is left, so one call may join several blocks: 4096
            // bytes and then 904 give 5000.
            data.append(buffer, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Raw mode without a minimum count: 0 is "nothing more now", as EAGAIN is.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        }
        // The other end is gone (a pty without its controller): no more reads are tried.
        if (data.isEmpty()) {
            // Bytes read before the error are returned first; the error is reported when a later
            // call gets no data.
            fail(ReadError);
        }
        break;
    }
    return data;
}

// Returns the number of bytes taken into m_pending, not the number sent. A failure to send is
// reported through errorOccurred.
qint64 ClSerialDevice::write(const QByteArray& data)
{
    if (m_fd < 0) {
        return -1;
    }
    m_pending.append(data);
    flush();
    return data.size();
}

void ClSerialDevice::flush()
{
    qint64 written = 0;
    while (m_fd >= 0 && !m_pending.isEmpty()) {
        const ssize_t n = ::write(m_fd, m_pending.constData(), static_cast<size_t>(m_pending.size()));
        if (n > 0) {
            // Only what the kernel took is removed. If it takes 6 of 10 bytes, the other 4 stay in
            // order and wait for the write notifier.
            m_pending.remove(0, static_cast<int>(n));
            written += n;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        m_pending.clear();
        if (m_pWriteNotifier != nullptr) {
            m_pWriteNotifier->setEnabled(false);
        }
        emit errorOccurred(WriteError);
        return;
    }
    if (m_pWriteNotifier != nullptr) {
        m_pWriteNotifier->setEnabled(!m_pending.isEmpty());
    }
    if (written > 0) {
        emit bytesWritten(written);
    }
}

void ClSerialDevice::fail(int error)
{
    // A dead descriptor stays readable, so an enabled notifier would report the same error again
    // and again.
    if (m_pReadNotifier != nullptr) {
        m_pReadNotifier->setEnabled(false);
    }
    emit errorOccurred(error);
}

ClSerialDevice* setPort(const char* name, const QString& path)
{
    // A pty is not enumerated as a serial port: the device is opened by its path.
    auto* port = new ClSerialDevice(path);
    if (!port->open()) {
        LOG_DEBUG("failed to open: %s (%s)", name, qUtf8Printable(port->errorText()));
        // Deleted only after logging, since the error text belongs to the port.
        delete port;
        return nullptr;
    }
    // What arrived while the port was closed would have been lost on a UART.
    port->clearInput();
    return port;
}

// Takes over the port: an unreadable one is deleted, so the caller must not use it after false.
bool ClSerialRead::setPort(ClSerialDevice* port)
{
    if (port == nullptr) {
        return false;
    }
    m_pPort = port;
    if (!port->isReadable()) {
        LOG_DEBUG("failed to open(R): %s", qUtf8Printable(m_strName));
        delete port;
        m_pPort = nullptr;
        return false;
    }
    connect(port, &ClSerialDevice::readyRead, this, &ClSerialRead::slotRead, Qt::QueuedConnection);
    connect(port, &ClSerialDevice::errorOccurred, this, &ClSerialRead::slotPortError);
    return true;
}

void ClSerialRead::slotRead()
{
    // The connection is queued, so a signal from a port replaced meanwhile can still arrive. A
    // direct call has no sender and passes.
    if (m_pPort == nullptr || (sender() != nullptr && sender() != m_pPort)) {
        return;
    }
    const QByteArray data = m_pPort->readAll();
    if (data.isEmpty()) {
        return;
    }
    LOG_DEBUG("slotRead(): %s", data.constData());
    // The bytes are passed on as they arrived; one signal may hold part of a command or several.
    emit sigReceiveData(data, m_strName);
}

void ClSerialRead::slotPortError(int error)
{
    LOG_DEBUG("err: %d", error);
}

bool ClSerialWrite::setPort(ClSerialDevice* port)
{
    if (port == nullptr) {
        LOG_DEBUG("failed to open serialPort(W): NULL");
        return false;
    }
    m_pPort = port;
    // As a child of the writer, the port is deleted along with it.
    if (port->parent() != this) {
        port->setParent(this);
    }
    if (!port->isWritable()) {
        LOG_DEBUG("failed to open(W): %s", qUtf8Printable(port->portName()));
        delete port;
        m_pPort = nullptr;
        return false;
    }
    connect(port, &ClSerialDevice::bytesWritten, this, &ClSerialWrite::slotBytesWritten, Qt::QueuedConnection);
    connect(port, &ClSerialDevice::errorOccurred, this, &ClSerialWrite::slotPortError);
    return true;
}

void ClSerialWrite::slotBytesWritten(qint64 n)
{
    LOG_DEBUG("%d Bytes written", static_cast<int>(n));
}

void ClSerialWrite::slotPortError(int error)
{
    LOG_DEBUG("err: %d", error);
}

void ClSerialWrite::slotWrite(QByteArray data)
{
    // Comes first because the later checks use the pointer. Data refused by a check is logged and
    // dropped, not kept for later.
    if (m_pPort == nullptr) {
        LOG_ERROR_RUN("serial port is NULL");
        return;
    }
    if (!m_pPort->isOpen()) {
        LOG_ERROR_RUN("serial port closed");
        return;
    }
    if (!m_pPort->isWritable()) {
        LOG_ERROR_RUN("serial port is not writable");
        return;
    }
    if (m_pPort->portName().isNull()) {
        LOG_ERROR_RUN("serial port name is NULL");
        return;
    }
    LOG_DEBUG("writeData[%s]: %s", qUtf8Printable(m_pPort->portName()), data.constData());
    m_pPort->write(data);
}
