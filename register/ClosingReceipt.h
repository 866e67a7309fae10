#pragma once
// The cash reports of the register as Business Central renders them ("closingReceipts"): the X
// report of an opening and the Z report of a closing, one per opening or closing cash entry,
// fetched for that entry, written as a PDF in the application's folder and opened.
//
// A report is opened only when Business Central answered with the report of the entry asked
// for: an older report is never opened in its place. The file is named after the entry's
// posting date (a closing of yesterday's opening gives yesterday's Z report), and writing it
// removes only the till's own earlier report files of the same kind.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

struct ClosingReceipt {
    QString Id; // the opening or closing cash entry the report belongs to
    int EntryNo = 0;
    QString Base64Pdf;

    // The prefixes of the two kinds of report file.
    static inline const QString XPrefix = QStringLiteral("XCaisse");
    static inline const QString ZPrefix = QStringLiteral("ZCaisse");

    // Fetches the report of the cash entry `entryId` (a local journal entry), writes it and opens
    // it; true when a file was opened. False without a request when the key is not a GUID or the
    // entry is not in the journal; false when the exchange failed (the batch engine reports it),
    // when the answer is not the report of that entry or holds no PDF, or when the file could not
    // be written or opened.
    static QCoro::Task<bool> GetClosingReceipt(QString entryId, QString prefix);

    // What became of a report asked for: not there (for any of the reasons above but the
    // opening), written at `path` but not opened (nothing on the machine opens PDF files), or
    // opened.
    struct Fetched {
        enum class Outcome { NotDownloaded, NotOpened, Opened };
        Outcome outcome = Outcome::NotDownloaded;
        QString path;
    };
    // GetClosingReceipt, telling a report that could not be opened from one that did not come.
    // With `open` false the report is written and not opened (outcome NotOpened with its path).
    static QCoro::Task<Fetched> FetchClosingReceipt(QString entryId, QString prefix, bool open = true);

    // Reads one answer of "closingReceipts" into `into`. Throws for a missing body
    // ("TreatResponse:Body cannot be null") and for a method other than GET.
    static void TreatResponse(const QString& requestMethod, const nlohmann::json& Body,
                              std::optional<ClosingReceipt>& into);

    // prefix + "_" + the report's date as "yyyyMMdd" + ".pdf".
    static QString FileName(const QString& prefix, const QDate& reportDate);
    // Writes the report's PDF under FileName in the application's folder (owner only), after
    // which the earlier report files of that prefix written by the till (prefix, "_", eight
    // digits, ".pdf"; no link, no other file) are removed. Returns the path; throws
    // std::runtime_error when the PDF is not base64 or cannot be written.
    static QString WritePdf(const QString& base64Pdf, const QString& prefix, const QDate& reportDate);
};
