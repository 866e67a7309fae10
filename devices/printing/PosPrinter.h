#pragma once
// The point-of-service receipt printer: an ESC/POS thermal printer addressed by a device URI.
//
//   tcp://HOST[:PORT]      a network printer (port 9100 when none is given)
//   usb:/dev/usb/lp0       the kernel's USB printer device
//   serial:/dev/ttyUSB0    a serial line, 9600 baud, 8 data bits, no parity, 1 stop bit
//
// followed by the printer's settings as a query: `feed=N`, the lines between the print line and
// the cutter (0 to 20, 4 when absent), and `cut=0|1`, whether the printer has a cutter (1 when
// absent). The URI comes from the settings and is checked before use: a host name or address, a
// port from 1 to 65535, a device path under /dev without "." or ".." parts, known settings only.
//
// Claim is an exclusive open (a connection, or the device file locked for this process alone);
// enable is the real-time status query that a switched-off or absent printer leaves unanswered
// and that an offline printer (cover open, paper out) answers as such.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <stdexcept>

class PosPrinterUriError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The device information of a printer: what its URI says.
struct PosPrinterDevice {
    enum class Kind { Tcp, Usb, Serial };
    QString Id; // the URI, as given
    Kind kind = Kind::Tcp;
    QString host;
    quint16 port = 9100;
    QString path;
    int LinesToPaperCut = 4;
    bool CanCutPaper = true;

    // PosPrinterUriError when the URI is not one of the forms above.
    static PosPrinterDevice FromId(const QString& id);
};

// Time limits of the exchanges with the printer, in milliseconds.
struct PosPrinterTimeouts {
    int connectMs = 3000;
    int statusMs = 1500;
    int jobMs = 20000;
};

class ClaimedPosPrinter;

// A known printer, not claimed.
class PosPrinter {
public:
    explicit PosPrinter(PosPrinterDevice device, PosPrinterTimeouts timeouts = {});
    // The printer for `id`; nullptr when its device file is not there (a USB printer switched
    // off or unplugged). PosPrinterUriError when the id is not a printer URI.
    static std::shared_ptr<PosPrinter> FromId(const QString& id, PosPrinterTimeouts timeouts = {});

    const PosPrinterDevice& Device() const { return device_; }
    // Whether the printer has a receipt station; every printer of ours has one.
    bool IsReceiptPresent() const { return true; }
    // Opens the printer for this process alone; nullptr when it cannot be opened (absent,
    // refused, or held by another program).
    QCoro::Task<std::shared_ptr<ClaimedPosPrinter>> ClaimPrinterAsync() const;

private:
    PosPrinterDevice device_;
    PosPrinterTimeouts timeouts_;
};

class PrinterChannel;

// A claimed printer: the open connection or device, until Close.
class ClaimedPosPrinter : public std::enable_shared_from_this<ClaimedPosPrinter> {
public:
    ClaimedPosPrinter(PosPrinterDevice device, std::unique_ptr<PrinterChannel> channel, PosPrinterTimeouts timeouts);
    ~ClaimedPosPrinter();

    const PosPrinterDevice& Device() const { return device_; }
    // Asks the printer's status; true when it answered online. Refused (false) when it did not
    // answer in time, answered offline, or the link failed.
    QCoro::Task<bool> EnableAsync();
    bool IsEnabled() const { return enabled_ && !closed_; }
    // Sends the job and checks, with a status query behind it, that the printer took it and is
    // still online.
    QCoro::Task<bool> ExecuteAsync(QByteArray job);
    void Close();
    bool IsClosed() const { return closed_; }

private:
    QCoro::Task<bool> OnlineStatus(int answerTimeoutMs);

    PosPrinterDevice device_;
    std::unique_ptr<PrinterChannel> channel_;
    PosPrinterTimeouts timeouts_;
    bool enabled_ = false;
    bool closed_ = false;
};
