#pragma once
// The customer card: one page that creates a new contact or shows and edits a stored one, in the
// main content frame (from the directory) or in the order screen's action frame (from the ticket
// pane, the contact search results or a duplicate warning).
//
// - The form is filled from the store's lists (salutations, countries, the register's groups);
//   a group the register does not allow is shown as read-only text and kept on update.
// - Confirm validates in a fixed order (salutation, name, phones, birth date, discount, e-mail),
//   then adds the contact (counted in the day's statistics) or updates it (with the right, or
//   when it has no customer number), marked to be sent; opened from the order screen, the
//   ticket pane's document takes the contact.
// - Each of six boxes looks, when it loses the focus, for another contact with the same value
//   (both sides normalised) and offers to open it instead.
// - Tabs: the notes (read from Business Central for a known contact, saved at once), the
//   purchase history (made by the selling screens), the profile questionnaire.
// - Actions: a new ticket or quote for the contact, links into the Business Central web client,
//   an immediate synchronisation, the loyalty account.
//
// Loading a card writes nothing: only a confirmed save marks the contact to be sent.

#include "BaseViewModel.h"
#include "ContactNotes.h"
#include "ContactPages.h"
#include "ContactQuestionnaryVM.h"
#include "RecordSupport.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class PermissionTypes;
class IClipboard;
class ILauncher;
class INavigation;
struct Contact;
struct CountryRegion;
struct CustomerDiscountGroup;
struct CustomerPriceGroup;
struct PostCode;
struct Salutation;
namespace Store {
class Database;
}

// The field that the duplicate check compares.
enum class DoublonFields { email = 0, phoneNo = 1, mobilePhoneNo = 2, name = 3, registrationNumber = 4 };

namespace ContactDuplicates {
// The words of the warning for the field ("cet e-mail", ...).
QString Words(DoublonFields field);
// The first stored contact, not blocked and not numbered `entityIdNo`, whose field equals
// `fieldValue` once both are normalised (Contact::NormalizedText; for names its
// ComparaisonGlobalName); none when there is none. Values are compared as texts: a typed "*"
// or "?" is a character.
std::shared_ptr<Contact> Find(Store::Database& db, const QString& entityIdNo, const QString& fieldValue,
                              DoublonFields field);
// The stored value of the field shown in the warning (for names the GlobalName).
QString StoredValue(const Contact& contact, DoublonFields field);
} // namespace ContactDuplicates

// The notes tab's rows.
class ContactNotesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { ContentRole = Qt::UserRole + 1, NewNoteRole, DeletableRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset(std::vector<Note> notes);
    std::vector<Note>& Notes() { return notes_; }
    const std::vector<Note>& Notes() const { return notes_; }
    void Append(Note note);
    void RemoveAt(int row);

private:
    std::vector<Note> notes_;
};

// What the card asks of the rest of the till; FromContext gives the program's.
struct ContactCardServices {
    INavigation* navigation = nullptr;
    ILauncher* launcher = nullptr;
    IClipboard* clipboard = nullptr;
    std::shared_ptr<Store::Database> db;
    std::function<std::shared_ptr<SalesPerson>()> connectedPerson;
    std::function<bool()> networkAvailable;
    // The notes of a contact known to Business Central read into the store; a save of notes.
    std::function<QCoro::Task<bool>(QString contactId)> readNotes;
    std::function<QCoro::Task<bool>(std::vector<Note> notes, QString contactId)> updateNotes;
    // The push synchronisation (what waits to be sent).
    std::function<QCoro::Task<bool>()> pushSync;
    // The loyalty account of a customer read from Business Central into the store.
    std::function<QCoro::Task<void>(QString customerNo)> readLoyalty;
    // The history tab's view model (none: no history tab).
    std::function<std::shared_ptr<QObject>(std::shared_ptr<Contact>, QObject* orderScreen)> makeHistory;
    // The questionnaire tab's reader of answers (empty: the program's).
    std::function<QCoro::Task<BaseResult>(QString contactNo)> questionnaireReader;

    static ContactCardServices FromContext(Context& context);
};

class ContactCreationPage : public BaseViewModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(ContactCreationPageViewModel)
    QML_UNCREATABLE("Made by the navigation to the customer card")
    // ---- form ----
    Q_PROPERTY(QStringList salutations READ Salutations CONSTANT)
    Q_PROPERTY(int salutationIndex READ SalutationIndex WRITE SetSalutationIndex NOTIFY formChanged)
    Q_PROPERTY(QStringList countries READ Countries CONSTANT)
    Q_PROPERTY(int countryIndex READ CountryIndex WRITE SetCountryIndex NOTIFY formChanged)
    Q_PROPERTY(QString name READ Name WRITE SetName NOTIFY formChanged)
    Q_PROPERTY(QString firstName READ FirstName WRITE SetFirstName NOTIFY formChanged)
    Q_PROPERTY(QString surname READ Surname WRITE SetSurname NOTIFY formChanged)
    Q_PROPERTY(QString birthDate READ BirthDate WRITE SetBirthDate NOTIFY formChanged)
    Q_PROPERTY(QString address READ Address WRITE SetAddress NOTIFY formChanged)
    Q_PROPERTY(QString address2 READ Address2 WRITE SetAddress2 NOTIFY formChanged)
    Q_PROPERTY(QString postCode READ PostCodeText WRITE SetPostCode NOTIFY formChanged)
    Q_PROPERTY(QString city READ City WRITE SetCity NOTIFY formChanged)
    Q_PROPERTY(QString phoneNo READ PhoneNo WRITE SetPhoneNo NOTIFY formChanged)
    Q_PROPERTY(QString mobilePhoneNo READ MobilePhoneNo WRITE SetMobilePhoneNo NOTIFY formChanged)
    Q_PROPERTY(QString email READ EMail WRITE SetEMail NOTIFY formChanged)
    Q_PROPERTY(QString vatRegistrationNo READ VatRegistrationNo WRITE SetVatRegistrationNo NOTIFY formChanged)
    Q_PROPERTY(QString registrationNumber READ RegistrationNumber WRITE SetRegistrationNumber NOTIFY formChanged)
    Q_PROPERTY(QString invoiceDiscount READ InvoiceDiscount WRITE SetInvoiceDiscount NOTIFY formChanged)
    Q_PROPERTY(bool privacy READ Privacy WRITE SetPrivacy NOTIFY formChanged)
    Q_PROPERTY(QString contactNo READ ContactNo NOTIFY formChanged)
    Q_PROPERTY(QString customerNo READ CustomerNo NOTIFY formChanged)
    Q_PROPERTY(bool contactNoVisible READ ContactNoVisible NOTIFY formChanged)
    Q_PROPERTY(bool customerNoVisible READ CustomerNoVisible NOTIFY formChanged)
    // The five group lists: entries, selection, and the read-only twin.
    Q_PROPERTY(QStringList priceGroups READ PriceGroups NOTIFY formChanged)
    Q_PROPERTY(int priceGroupIndex READ PriceGroupIndex WRITE SetPriceGroupIndex NOTIFY formChanged)
    Q_PROPERTY(QString priceGroupTwin READ PriceGroupTwin NOTIFY formChanged)
    Q_PROPERTY(QStringList discountGroups READ DiscountGroups NOTIFY formChanged)
    Q_PROPERTY(int discountGroupIndex READ DiscountGroupIndex WRITE SetDiscountGroupIndex NOTIFY formChanged)
    Q_PROPERTY(QString discountGroupTwin READ DiscountGroupTwin NOTIFY formChanged)
    Q_PROPERTY(QStringList vatBusGroups READ VatBusGroups NOTIFY formChanged)
    Q_PROPERTY(int vatBusGroupIndex READ VatBusGroupIndex WRITE SetVatBusGroupIndex NOTIFY formChanged)
    Q_PROPERTY(QString vatBusGroupTwin READ VatBusGroupTwin NOTIFY formChanged)
    Q_PROPERTY(QStringList genBusGroups READ GenBusGroups NOTIFY formChanged)
    Q_PROPERTY(int genBusGroupIndex READ GenBusGroupIndex WRITE SetGenBusGroupIndex NOTIFY formChanged)
    Q_PROPERTY(QString genBusGroupTwin READ GenBusGroupTwin NOTIFY formChanged)
    Q_PROPERTY(QStringList customerPostingGroups READ CustomerPostingGroups NOTIFY formChanged)
    Q_PROPERTY(int customerPostingGroupIndex READ CustomerPostingGroupIndex WRITE SetCustomerPostingGroupIndex NOTIFY
                   formChanged)
    Q_PROPERTY(bool priceGroupTwinVisible READ PriceGroupTwinVisible NOTIFY formChanged)
    Q_PROPERTY(bool discountGroupTwinVisible READ DiscountGroupTwinVisible NOTIFY formChanged)
    Q_PROPERTY(bool vatBusGroupTwinVisible READ VatBusGroupTwinVisible NOTIFY formChanged)
    Q_PROPERTY(bool genBusGroupTwinVisible READ GenBusGroupTwinVisible NOTIFY formChanged)
    // ---- input rules ----
    Q_PROPERTY(bool isAPerson READ IsAPerson NOTIFY IsAPersonChanged)
    Q_PROPERTY(bool isNotAPerson READ IsNotAPerson NOTIFY IsAPersonChanged)
    Q_PROPERTY(bool personVisibility READ PersonVisibility NOTIFY IsAPersonChanged)
    Q_PROPERTY(bool personOnlyVisible READ PersonOnlyVisible NOTIFY registrationDisplayChanged)
    Q_PROPERTY(bool vatRegistrationVisible READ VatRegistrationVisible NOTIFY registrationDisplayChanged)
    Q_PROPERTY(bool registrationNumberVisible READ RegistrationNumberVisible NOTIFY registrationDisplayChanged)
    Q_PROPERTY(bool birthDateError READ BirthDateError NOTIFY formChanged)
    Q_PROPERTY(bool confirmEnabled READ ConfirmEnabled NOTIFY formChanged)
    Q_PROPERTY(QStringList postCodeSuggestions READ PostCodeSuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QStringList citySuggestions READ CitySuggestions NOTIFY suggestionsChanged)
    Q_PROPERTY(QVariantList customFields READ CustomFieldsShown NOTIFY formChanged)
    // ---- modes ----
    Q_PROPERTY(bool modificationMode READ ModificationMode NOTIFY modeChanged)
    Q_PROPERTY(bool editable READ Editable NOTIFY modeChanged)
    Q_PROPERTY(bool modifyVisible READ ModifyVisible NOTIFY modeChanged)
    Q_PROPERTY(QString title READ Title NOTIFY modeChanged)
    // ---- notes ----
    Q_PROPERTY(QAbstractListModel* notes READ NotesModel CONSTANT)
    Q_PROPERTY(QString notesHeader READ NotesHeader NOTIFY notesChanged)
    // ---- tabs and actions ----
    Q_PROPERTY(bool historyVisible READ HistoryVisible NOTIFY modeChanged)
    Q_PROPERTY(QObject* historyViewModel READ HistoryViewModel NOTIFY historyChanged)
    Q_PROPERTY(QUrl historyPageUrl READ HistoryUrl CONSTANT)
    Q_PROPERTY(bool questionnaireVisible READ QuestionnaireVisible NOTIFY modeChanged)
    Q_PROPERTY(ContactQuestionnaryVM* questionnaire READ Questionnaire CONSTANT)
    Q_PROPERTY(bool quoteVisibility READ QuoteVisibility CONSTANT)
    Q_PROPERTY(bool openInBCContactVisibility READ OpenInBCContactVisibility NOTIFY modeChanged)
    Q_PROPERTY(bool openInBCCustomerVisibility READ OpenInBCCustomerVisibility NOTIFY modeChanged)
    Q_PROPERTY(bool loyaltyVisible READ LoyaltyVisible NOTIFY loyaltyChanged)
    Q_PROPERTY(QString loyaltyPoints READ LoyaltyPoints NOTIFY loyaltyChanged)
    Q_PROPERTY(QString loyaltyLevel READ LoyaltyLevel NOTIFY loyaltyChanged)
    Q_PROPERTY(QString loyaltyProgram READ LoyaltyProgram NOTIFY loyaltyChanged)
    Q_PROPERTY(QString loyaltyExpiry READ LoyaltyExpiry NOTIFY loyaltyChanged)
public:
    // The card as navigated to: the lists filled, then `params.contact` loaded when given.
    ContactCreationPage(ContactCardServices services, ContactCardParams params, QObject* parent = nullptr);
    // Leaving the card: the local notes of a contact known to Business Central are dropped (they
    // are read again next time), unless a save of them failed and they wait to be sent.
    ~ContactCreationPage() override;

    // ---- operations of the card ----
    // Loads an existing contact (read-only until the modify button when opened from the order
    // screen). Writes nothing.
    void OpenInModification(std::shared_ptr<Contact> contact);
    // Validates and saves; `withSender` for the confirm button (which then navigates away).
    // True when the contact was written.
    QCoro::Task<bool> CheckContactData(bool withSender);
    void AllowModification(bool allowed);
    // The loaded handler: history, questionnaire, notes, loyalty.
    QCoro::Task<void> Loaded();
    QCoro::Task<void> LoadNotes();
    // The duplicate check of one field; true when a duplicate was reported.
    QCoro::Task<bool> VerifyContactDoublon(QString entityIdNo, QString fieldValue, DoublonFields field);
    QCoro::Task<void> SyncContact();
    QString contactid() const { return contactid_; }
    QString NewContactId() const { return newContactId_; }
    std::shared_ptr<Contact> CurrentContact() const { return contact_; }
    // The discount text that typing may give (digits and one culture decimal separator).
    static bool DiscountTextAllowed(const QString& text);

    // ---- what QML calls ----
    Q_INVOKABLE void loaded();
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void modify();
    // A checked box lost the focus: "email", "phoneNo", "mobilePhoneNo", "name",
    // "registrationNumber" or "person" (first name and surname).
    Q_INVOKABLE void fieldLostFocus(const QString& field);
    Q_INVOKABLE bool discountTextAllowed(const QString& text) const { return DiscountTextAllowed(text); }
    Q_INVOKABLE void postCodeEdited(const QString& text);
    Q_INVOKABLE void postCodeSuggestionChosen(int index);
    Q_INVOKABLE void cityFocused();
    Q_INVOKABLE void cityEdited(const QString& text);
    Q_INVOKABLE void citySuggestionChosen(int index);
    Q_INVOKABLE void copyCustomField(int index);
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void setNoteContent(int row, const QString& text);
    Q_INVOKABLE void saveNote(int row);
    Q_INVOKABLE void deleteNote(int row);
    Q_INVOKABLE void reloadNotes();
    Q_INVOKABLE void newTicket();
    Q_INVOKABLE void newQuote();
    Q_INVOKABLE void openContactInBC();
    Q_INVOKABLE void openCustomerInBC();
    Q_INVOKABLE void syncNow();
    Q_INVOKABLE void reloadHistory();
    // A tab chosen: "history", "notes", "questionnaire" or another (the usage events).
    Q_INVOKABLE void tabSelected(const QString& tab);

    // ---- properties ----
    QStringList Salutations() const;
    int SalutationIndex() const { return salutationIndex_; }
    void SetSalutationIndex(int index);
    QStringList Countries() const;
    int CountryIndex() const { return countryIndex_; }
    void SetCountryIndex(int index);
    QString Name() const { return name_; }
    void SetName(const QString& v);
    QString FirstName() const { return firstName_; }
    void SetFirstName(const QString& v);
    QString Surname() const { return surname_; }
    void SetSurname(const QString& v);
    QString BirthDate() const { return birthDate_; }
    void SetBirthDate(const QString& v);
    QString Address() const { return address_; }
    void SetAddress(const QString& v);
    QString Address2() const { return address2_; }
    void SetAddress2(const QString& v);
    QString PostCodeText() const { return postCode_; }
    void SetPostCode(const QString& v);
    QString City() const { return city_; }
    void SetCity(const QString& v);
    QString PhoneNo() const { return phoneNo_; }
    void SetPhoneNo(const QString& v);
    QString MobilePhoneNo() const { return mobilePhoneNo_; }
    void SetMobilePhoneNo(const QString& v);
    QString EMail() const { return email_; }
    void SetEMail(const QString& v);
    QString VatRegistrationNo() const { return vatRegistrationNo_; }
    void SetVatRegistrationNo(const QString& v);
    QString RegistrationNumber() const { return registrationNumber_; }
    void SetRegistrationNumber(const QString& v);
    QString InvoiceDiscount() const { return invoiceDiscount_; }
    void SetInvoiceDiscount(const QString& v);
    bool Privacy() const { return privacy_; }
    void SetPrivacy(bool on);
    QString ContactNo() const;
    QString CustomerNo() const;
    bool ContactNoVisible() const { return !ContactNo().trimmed().isEmpty(); }
    bool CustomerNoVisible() const { return !CustomerNo().trimmed().isEmpty(); }

    QStringList PriceGroups() const;
    int PriceGroupIndex() const { return priceGroupIndex_; }
    void SetPriceGroupIndex(int index);
    QString PriceGroupTwin() const { return priceGroupTwin_.value_or(QString()); }
    bool PriceGroupTwinVisible() const { return priceGroupTwin_.has_value(); }
    QStringList DiscountGroups() const;
    int DiscountGroupIndex() const { return discountGroupIndex_; }
    void SetDiscountGroupIndex(int index);
    QString DiscountGroupTwin() const { return discountGroupTwin_.value_or(QString()); }
    bool DiscountGroupTwinVisible() const { return discountGroupTwin_.has_value(); }
    QStringList VatBusGroups() const { return vatBusGroups_; }
    int VatBusGroupIndex() const { return vatBusGroupIndex_; }
    void SetVatBusGroupIndex(int index);
    QString VatBusGroupTwin() const { return vatBusGroupTwin_.value_or(QString()); }
    bool VatBusGroupTwinVisible() const { return vatBusGroupTwin_.has_value(); }
    QStringList GenBusGroups() const { return genBusGroups_; }
    int GenBusGroupIndex() const { return genBusGroupIndex_; }
    void SetGenBusGroupIndex(int index);
    QString GenBusGroupTwin() const { return genBusGroupTwin_.value_or(QString()); }
    bool GenBusGroupTwinVisible() const { return genBusGroupTwin_.has_value(); }
    QStringList CustomerPostingGroups() const { return customerPostingGroups_; }
    int CustomerPostingGroupIndex() const { return customerPostingGroupIndex_; }
    void SetCustomerPostingGroupIndex(int index);

    bool IsAPerson() const { return isAPerson_; }
    bool IsNotAPerson() const { return !isAPerson_; }
    bool PersonVisibility() const { return isAPerson_; }
    bool PersonOnlyVisible() const { return registrationShown_ == Registration::PersonOnly; }
    bool VatRegistrationVisible() const { return registrationShown_ == Registration::Vat; }
    bool RegistrationNumberVisible() const { return registrationShown_ == Registration::Siret; }
    bool BirthDateError() const { return birthDateError_; }
    bool ConfirmEnabled() const { return !birthDateError_; }
    QStringList PostCodeSuggestions() const { return postCodeSuggestions_; }
    QStringList CitySuggestions() const;
    QVariantList CustomFieldsShown() const;

    bool ModificationMode() const { return modificationMode_; }
    bool Editable() const { return editable_; }
    bool ModifyVisible() const { return !editable_; }
    QString Title() const;

    QAbstractListModel* NotesModel() { return &notes_; }
    const ContactNotesModel& Notes() const { return notes_; }
    QString NotesHeader() const { return notesHeader_; }

    bool HistoryVisible() const { return tabsShown_ && services_.makeHistory != nullptr; }
    QObject* HistoryViewModel() const { return history_.get(); }
    QUrl HistoryUrl() const;
    bool QuestionnaireVisible() const { return tabsShown_; }
    ContactQuestionnaryVM* Questionnaire() const;
    bool QuoteVisibility() const;
    bool OpenInBCContactVisibility() const;
    bool OpenInBCCustomerVisibility() const;
    bool LoyaltyVisible() const { return loyaltyVisible_; }
    QString LoyaltyPoints() const { return loyaltyPoints_; }
    QString LoyaltyLevel() const { return loyaltyLevel_; }
    QString LoyaltyProgram() const { return loyaltyProgram_; }
    QString LoyaltyExpiry() const { return loyaltyExpiry_; }

Q_SIGNALS:
    void formChanged();
    void IsAPersonChanged();
    void registrationDisplayChanged();
    void suggestionsChanged();
    void modeChanged();
    void notesChanged();
    void historyChanged();
    void loyaltyChanged();
    // The city box should take the focus (a post code was chosen).
    void cityFocusRequested();
    // The last note's box should take the focus (a note was added).
    void noteFocusRequested(int row);

private:
    enum class Registration { None, PersonOnly, Vat, Siret };
    void FillLists();
    void SalutationSelectionChanged();
    void CheckVatRegistrationDisplay();
    void Typed() { typed_ = true; }
    std::shared_ptr<Contact> CreateNewContact(const QDateTime& birthDate, double discount);
    void CopyForm(Contact& contact, const QDateTime& birthDate, double discount) const;
    QString SelectedPriceGroupCode() const;
    QString SelectedDiscountGroupCode() const;
    QString SelectedText(const QStringList& list, int index) const;
    std::optional<QDateTime> ParsedBirthDate() const;
    void AfterSave(std::shared_ptr<Contact> contact, bool applyChanges);
    void UpdateNotesHeader();
    QString NotesKey() const;
    bool CheckNoteAction(PermissionTypes right);
    QCoro::Task<void> OpenLink(bool customer);
    QCoro::Task<void> NewDocument(bool quote);
    QCoro::Task<void> RunDuplicateCheck(QString field);
    void FillLoyalty();
    void LeaveToList();
    std::shared_ptr<IReceipt> PaneDocument() const;

    ContactCardServices services_;
    ContactNavigationParams navigation_;
    QString newContactId_;
    std::shared_ptr<Contact> contact_;
    bool modificationMode_ = false;
    bool editable_ = true;
    bool tabsShown_ = false;
    QString contactid_;
    bool typed_ = false;
    bool duplicateReported_ = false;

    std::vector<std::shared_ptr<Salutation>> salutations_;
    int salutationIndex_ = -1;
    std::vector<std::shared_ptr<CountryRegion>> countries_;
    int countryIndex_ = -1;
    QString name_, firstName_, surname_, birthDate_, address_, address2_, postCode_, city_, phoneNo_, mobilePhoneNo_,
        email_, vatRegistrationNo_, registrationNumber_, invoiceDiscount_;
    bool privacy_ = true;

    struct GroupEntry {
        QString Code;
        QString Description;
    };
    std::vector<GroupEntry> priceGroups_, discountGroups_;
    int priceGroupIndex_ = -1, discountGroupIndex_ = -1;
    std::optional<QString> priceGroupTwin_, discountGroupTwin_, vatBusGroupTwin_, genBusGroupTwin_;
    QStringList vatBusGroups_, genBusGroups_, customerPostingGroups_;
    int vatBusGroupIndex_ = -1, genBusGroupIndex_ = -1, customerPostingGroupIndex_ = -1;

    bool isAPerson_ = false;
    Registration registrationShown_ = Registration::None;
    bool birthDateError_ = false;
    QStringList postCodeSuggestions_;
    std::vector<std::shared_ptr<PostCode>> citySuggestions_;

    ContactNotesModel notes_;
    QString notesHeader_ = QStringLiteral("Notes");
    std::shared_ptr<QObject> history_;
    std::unique_ptr<ContactQuestionnaryVM> questionnaire_;
    bool loyaltyVisible_ = false;
    QString loyaltyPoints_, loyaltyLevel_, loyaltyProgram_, loyaltyExpiry_;
};
