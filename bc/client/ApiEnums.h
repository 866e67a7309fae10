#pragma once
// The enumerations that name every Business Central call: entity sets, API versions and API
// groups. The member names are the address segments, letter case included.

#include "EnumDescription.h"

enum class APIVersions { V1 = 0, V2 = 1 };
TILL_ENUM_MEMBERS(APIVersions,
    {APIVersions::V1, "V1", "v1.0"},
    {APIVersions::V2, "V2", "v2.0"});

enum class BCApplications { ziduvazodadezi = 0, varnelreward = 1 };
TILL_ENUM_MEMBERS(BCApplications,
    {BCApplications::ziduvazodadezi, "ziduvazodadezi"},
    {BCApplications::varnelreward, "varnelreward"});

enum class LoyaltyAPIs { customers = 0, items = 1, setup = 2 };
TILL_ENUM_MEMBERS(LoyaltyAPIs,
    {LoyaltyAPIs::customers, "customers"},
    {LoyaltyAPIs::items, "items"},
    {LoyaltyAPIs::setup, "setup"});

enum class OrvaneAPIs {
    cashRegisters = 0,
    cashRegisterSalespeople = 1,
    items = 2,
    itemReferences = 3,
    cashRegisterPaymentMethods = 4,
    receipts = 5,
    receiptLines = 6,
    receiptInvoices = 7,
    cashRegisterEntries = 8,
    countries = 9,
    postCodes = 10,
    salutationsv2 = 11,
    priceListLines = 12,
    vatPostingSetup = 13,
    contacts = 14,
    cashRegisterComments = 15,
    cashRegisterPostingGroups = 16,
    customerDiscountGroups = 17,
    customerPriceGroups = 18,
    companies = 19,
    closingReceipts = 20,
    contactNotes = 21,
    genPostingSetup = 22,
    invoices = 23,
    reasonCodes = 24,
    questionnaires = 25,
    questionnaireLines = 26,
    contactProfileAnswers = 27,
    draftReceipts = 28,
    draftReceiptLines = 29,
    draftReceiptPrint = 30,
    customAction = 31,
};

// Every member describes itself by its name, except customAction, which has no description.
TILL_ENUM_MEMBERS(OrvaneAPIs,
    {OrvaneAPIs::cashRegisters, "cashRegisters", "cashRegisters"},
    {OrvaneAPIs::cashRegisterSalespeople, "cashRegisterSalespeople", "cashRegisterSalespeople"},
    {OrvaneAPIs::items, "items", "items"},
    {OrvaneAPIs::itemReferences, "itemReferences", "itemReferences"},
    {OrvaneAPIs::cashRegisterPaymentMethods, "cashRegisterPaymentMethods", "cashRegisterPaymentMethods"},
    {OrvaneAPIs::receipts, "receipts", "receipts"},
    {OrvaneAPIs::receiptLines, "receiptLines", "receiptLines"},
    {OrvaneAPIs::receiptInvoices, "receiptInvoices", "receiptInvoices"},
    {OrvaneAPIs::cashRegisterEntries, "cashRegisterEntries", "cashRegisterEntries"},
    {OrvaneAPIs::countries, "countries", "countries"},
    {OrvaneAPIs::postCodes, "postCodes", "postCodes"},
    {OrvaneAPIs::salutationsv2, "salutationsv2", "salutationsv2"},
    {OrvaneAPIs::priceListLines, "priceListLines", "priceListLines"},
    {OrvaneAPIs::vatPostingSetup, "vatPostingSetup", "vatPostingSetup"},
    {OrvaneAPIs::contacts, "contacts", "contacts"},
    {OrvaneAPIs::cashRegisterComments, "cashRegisterComments", "cashRegisterComments"},
    {OrvaneAPIs::cashRegisterPostingGroups, "cashRegisterPostingGroups", "cashRegisterPostingGroups"},
    {OrvaneAPIs::customerDiscountGroups, "customerDiscountGroups", "customerDiscountGroups"},
    {OrvaneAPIs::customerPriceGroups, "customerPriceGroups", "customerPriceGroups"},
    {OrvaneAPIs::companies, "companies", "companies"},
    {OrvaneAPIs::closingReceipts, "closingReceipts", "closingReceipts"},
    {OrvaneAPIs::contactNotes, "contactNotes", "contactNotes"},
    {OrvaneAPIs::genPostingSetup, "genPostingSetup", "genPostingSetup"},
    {OrvaneAPIs::invoices, "invoices", "invoices"},
    {OrvaneAPIs::reasonCodes, "reasonCodes", "reasonCodes"},
    {OrvaneAPIs::questionnaires, "questionnaires", "questionnaires"},
    {OrvaneAPIs::questionnaireLines, "questionnaireLines", "questionnaireLines"},
    {OrvaneAPIs::contactProfileAnswers, "contactProfileAnswers", "contactProfileAnswers"},
    {OrvaneAPIs::draftReceipts, "draftReceipts", "draftReceipts"},
    {OrvaneAPIs::draftReceiptLines, "draftReceiptLines", "draftReceiptLines"},
    {OrvaneAPIs::draftReceiptPrint, "draftReceiptPrint", "draftReceiptPrint"},
    {OrvaneAPIs::customAction, "customAction"});

inline constexpr int OrvaneAPIsCount = 32;
