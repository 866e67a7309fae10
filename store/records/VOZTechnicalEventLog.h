/*
 * Defines the event codes, their texts and the record that holds one event. The codes are an enum
 * with fixed numbers, and TILL_ENUM_MEMBERS pairs each enumerator with its own name as text. The
 * record keeps the code as a plain int, so a VOZEventTypes value has to be converted on the way in
 * and out.
 */
#pragma once
// The technical event log of the French cash-register certification: the table exists in both
// database files; nothing of the till writes, reads or sends it yet.

#include "Database.h"
#include "EnumDescription.h"

#include <QString>

// The numbers are written out and have gaps (310 is followed by 400, then 999), so they cannot
// serve as an index or be looped over by counting. Since EventType holds the number, changing one
// here would give stored records another meaning.
enum class VOZEventTypes {
    ArchivageFicscalPeriode = 20,
    ArchivageFicscalExercice = 30,
    ArretApplicatifSession = 40,
    CloturePeriode = 50,
    ClotureExercice = 60,
    DebutModeDegrade = 70,
    DemarrageApplicatifSession = 80,
    DetectionDefautIntegriteEnregistrementSignature = 90,
    ExecutionFonctionSpeciale = 100,
    ExportationDonnees = 110,
    FinModeDegrade = 120,
    HabilitationUtilisateur = 130,
    ImportationDonnees = 140,
    ImprimanteIndisponible = 150,
    GenerationEcritureComptable = 160,
    TraitementFondCaisse = 170,
    TransfertParFichierEnComptabilite = 180,
    AnnulationTicket = 190,
    Purge = 200,
    RepriseDonneesAutreLogiciel = 210,
    Restauration = 220,
    Sauvegarde = 230,
    SuiviInterventionsMaintenance = 240,
    InstallationNouvelleVersionLogiciel = 250,
    InitialisationDonnees = 260,
    EvolutionParametreConformiteAuxRegles = 270,
    OperationControleFiscal = 280,
    EchangeAvecExpertComptable = 290,
    ActivationParametreAutoriseEtDocumente = 300,
    SuppressionDeProductionPieceJustificativeOptionnelle = 310,
    ChangementDureeExercice = 400,
    FonctionEditeur = 999,
};

// Writes the enumerator and its text from one word: TILL_VOZ(Purge) becomes {VOZEventTypes::Purge,
// "Purge"}. Renaming an enumerator therefore changes its text too. The macro is undefined after
// the list, so files that include this header do not get it.
#define TILL_VOZ(name)                                                                                                 \
    {                                                                                                                  \
        VOZEventTypes::name, #name                                                                                     \
    }
// Lists all 32 enumerators; a new one has to be added here as well as in the enum to get its text.
TILL_ENUM_MEMBERS(VOZEventTypes,
    TILL_VOZ(ArchivageFicscalPeriode), TILL_VOZ(ArchivageFicscalExercice), TILL_VOZ(ArretApplicatifSession),
    TILL_VOZ(CloturePeriode), TILL_VOZ(ClotureExercice), TILL_VOZ(DebutModeDegrade),
    TILL_VOZ(DemarrageApplicatifSession), TILL_VOZ(DetectionDefautIntegriteEnregistrementSignature),
    TILL_VOZ(ExecutionFonctionSpeciale), TILL_VOZ(ExportationDonnees), TILL_VOZ(FinModeDegrade),
    TILL_VOZ(HabilitationUtilisateur), TILL_VOZ(ImportationDonnees), TILL_VOZ(ImprimanteIndisponible),
    TILL_VOZ(GenerationEcritureComptable), TILL_VOZ(TraitementFondCaisse),
    TILL_VOZ(TransfertParFichierEnComptabilite), TILL_VOZ(AnnulationTicket), TILL_VOZ(Purge),
    TILL_VOZ(RepriseDonneesAutreLogiciel), TILL_VOZ(Restauration), TILL_VOZ(Sauvegarde),
    TILL_VOZ(SuiviInterventionsMaintenance), TILL_VOZ(InstallationNouvelleVersionLogiciel),
    TILL_VOZ(InitialisationDonnees), TILL_VOZ(EvolutionParametreConformiteAuxRegles),
    TILL_VOZ(OperationControleFiscal), TILL_VOZ(EchangeAvecExpertComptable),
    TILL_VOZ(ActivationParametreAutoriseEtDocumente),
    TILL_VOZ(SuppressionDeProductionPieceJustificativeOptionnelle), TILL_VOZ(ChangementDureeExercice),
    TILL_VOZ(FonctionEditeur));
#undef TILL_VOZ

struct VOZTechnicalEventLog : Store::Object {
    QString Id; // left empty by the constructor
    QString CashRegisterCode;
    // Held as text, not as a QDateTime.
    QString DateTime;
    QString Description;
    QString SalespersonCode;
    QString DeviceId;
    QString ClientAppVersion;
    bool toPost = false;
    // The initial 0 is no member of the enum, whose lowest code is 20.
    int EventType = 0; // a VOZEventTypes code

    static const Store::ClassInfo& Class();
};
