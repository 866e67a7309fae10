#pragma once
// The print dialog in quote mode for the quote print flow: the print and send options dialog
// (kind printing) shown in the window's dialog layer for one quote; the boxes confirmed come
// back as the quote's outputs, in the dialog's order.

#include "DraftReceiptSync.h"

class QuotePrintDialog : public IQuotePrintDialog {
public:
    // The options confirmed, in display order ("Imprimer le devis" before "Envoyer le devis par
    // e-mail"); none when the dialog was cancelled, closed otherwise or could not be shown.
    QCoro::Task<std::vector<QuotePrintOption>> Show(QString no) override;
};
