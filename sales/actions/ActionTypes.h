#pragma once
// The kinds of till actions: the number is the value, the name is what a layout node's "type"
// holds (before its first "."). 0 marks a category key and builds no action.

#include "EnumDescription.h"

#include <QString>

#include <optional>

enum class ActionTypes {
    nop = 0,
    addItem = 1,
    addPayment = 2,
    addComment = 3,
    deleteLine = 4,
    setLineQuantity = 5,
    showTicketList = 6,
    setLineDiscountPercent = 7,
    setLineDiscountAmount = 8,
    setInvoiceDiscountAmount = 9,
    setInvoiceDiscountPercent = 10,
    setLineUnitPrice = 11,
    reverseLineQuantity = 12,
    addSubTotal = 13,
    setVatBusinessPostingGroup = 14,
    setCustomerPriceGroup = 15,
    setCustomerDiscountGroup = 16,
    goHome = 17,
    goToReceipttList = 18,
    goToContactCard = 19,
    goToContactList = 20,
    goToItemList = 21,
    printReceipt = 22,
    setDimensionValue = 23,
    makeReceipt = 24,
    newReceipt = 25,
    custom = 26,
    selectLine = 27,
    message = 28,
    notify = 29,
};

// clang-format off
TILL_ENUM_MEMBERS(ActionTypes,
    {ActionTypes::nop, "nop", "Catégorie"},
    {ActionTypes::addItem, "addItem", "Ajout article"},
    {ActionTypes::addPayment, "addPayment", "Ajout paiement"},
    {ActionTypes::addComment, "addComment", "Ajout commentaire"},
    {ActionTypes::deleteLine, "deleteLine", "Supprimer ligne"},
    {ActionTypes::setLineQuantity, "setLineQuantity"},
    {ActionTypes::showTicketList, "showTicketList"},
    {ActionTypes::setLineDiscountPercent, "setLineDiscountPercent"},
    {ActionTypes::setLineDiscountAmount, "setLineDiscountAmount"},
    {ActionTypes::setInvoiceDiscountAmount, "setInvoiceDiscountAmount"},
    {ActionTypes::setInvoiceDiscountPercent, "setInvoiceDiscountPercent"},
    {ActionTypes::setLineUnitPrice, "setLineUnitPrice"},
    {ActionTypes::reverseLineQuantity, "reverseLineQuantity"},
    {ActionTypes::addSubTotal, "addSubTotal"},
    {ActionTypes::setVatBusinessPostingGroup, "setVatBusinessPostingGroup"},
    {ActionTypes::setCustomerPriceGroup, "setCustomerPriceGroup"},
    {ActionTypes::setCustomerDiscountGroup, "setCustomerDiscountGroup"},
    {ActionTypes::goHome, "goHome"},
    {ActionTypes::goToReceipttList, "goToReceipttList"},
    {ActionTypes::goToContactCard, "goToContactCard"},
    {ActionTypes::goToContactList, "goToContactList"},
    {ActionTypes::goToItemList, "goToItemList"},
    {ActionTypes::printReceipt, "printReceipt"},
    {ActionTypes::setDimensionValue, "setDimensionValue"},
    {ActionTypes::makeReceipt, "makeReceipt"},
    {ActionTypes::newReceipt, "newReceipt"},
    {ActionTypes::custom, "custom"},
    {ActionTypes::selectLine, "selectLine"},
    {ActionTypes::message, "message"},
    {ActionTypes::notify, "notify"});
// clang-format on

// The kind a node's "type" names: the text before its first ".", read as a member name (exact
// case) or a decimal number; none when it is neither or out of 0..29.
std::optional<ActionTypes> ParseActionType(const QString& type);
