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

} // namespace ActionTexts
