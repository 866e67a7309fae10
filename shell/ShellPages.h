#pragma once
// The shell's own pages of the content frame. The pages that later work fills (item, customer
// and quote lists, the register page, the ticket list) are titled pages until their libraries
// register their own in their place; the home page is the register library's.

#include "ContentFrame.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The view model of a page that shows its title only.
class TitledPageVM : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the content frame")
    Q_PROPERTY(QString title READ Title CONSTANT)
public:
    explicit TitledPageVM(QString title, QObject* parent = nullptr);
    QString Title() const { return title_; }

private:
    QString title_;
};

// The url of the titled page.
QUrl TitledPageUrl();
// Registers `name` as a titled page with `title` (also for tests' stand-in pages).
void RegisterTitledPage(ContentFrame& frame, const QString& name, const QString& title);
// Registers the shell's pages: the service set-up page, the settings
// page "Paramètres" (with "Choisir la caisse"), and the titled pages "Clients", "Articles",
// "Devis", "Caisse" and "Tickets".
void RegisterShellPages(ContentFrame& frame);
