#pragma once
// The texts the till actions show (French, as the salespeople read them).

#include <QString>

namespace ActionTexts {

inline const QString ItemNotFound = QStringLiteral("Article {0} n'a pas été trouvé.");
inline const QString QuantityKeypadTitle = QStringLiteral("Modifier la quantité");
inline const QString QuantityTooLarge = QStringLiteral("Vous ne pouvez pas saisir une quantité supérieure à {0}.");
inline const QString LineDiscountKeypadTitle = QStringLiteral("Remise ligne");
inline const QString UnitPriceKeypadTitle = QStringLiteral("Prix unitaire");
inline const QString ConfirmationTitle = QStringLiteral("Confirmation");
inline const QString ValidatedTicket = QStringLiteral("Vous ne pouvez pas modifier le ticket car il est déjà validé.");
// A unit price below zero, from the keypad or a layout.
inline const QString NegativeUnitPrice = QStringLiteral("Le prix unitaire ne peut pas être négatif.");
// What the order screen shows when the register's key layout cannot be read.
inline const QString LayoutUnreadable = QStringLiteral(
    "La disposition des touches de la caisse est illisible : les touches ne peuvent pas être "
    "affichées. Vous pouvez continuer à vendre avec la recherche d'articles et le lecteur de "
    "codes-barres.");
inline const QString LayoutUnreadableTitle = QStringLiteral("Disposition des touches");
inline const QString LayoutProblems = QStringLiteral("Disposition des touches : %1");

// The document actions.
inline const QString InvoiceDiscountAmountKeypadTitle = QStringLiteral("Modifier le montant remise facture");
inline const QString InvoiceDiscountPercentKeypadTitle = QStringLiteral("Modifier le % remise facture");
inline const QString VatBusinessPostingGroupListTitle = QStringLiteral("Sélection Groupe compta. marché TVA");
inline const QString CustomerPriceGroupListTitle = QStringLiteral("Sélection Groupe prix client");
inline const QString CustomerDiscountGroupListTitle = QStringLiteral("Sélection Groupe remise client");
inline const QString NoGroup = QStringLiteral("- Non définie -");
inline const QString DimensionListTitle = QStringLiteral("Sélection axe ");
inline const QString NoDimensionValue = QStringLiteral("- Non défini -");

// The navigation, message, print and custom actions.
inline const QString TicketNotValidated = QStringLiteral(
    "Ce ticket n'est pas encore validé.\nVeuillez valider le ticket pour pouvoir l'imprimer.");
inline const QString MessageTitle = QStringLiteral("Message");
inline const QString CustomActionBusyTitle = QStringLiteral("Téléchargement des données Business Central");
inline const QString ErrorTitle = QStringLiteral("Erreur");
// The request of a custom action failed without an answer (network, time-out, refused).
inline const QString CustomActionFailed = QStringLiteral("L'action n'a pas pu être demandée à Business Central.");
// A custom answer asked for custom actions nested deeper than the till runs them.
inline const QString CustomActionTooDeep = QStringLiteral(
    "Business Central a demandé une action personnalisée depuis une action personnalisée trop de fois de "
    "suite : l'action est arrêtée.");

} // namespace ActionTexts
