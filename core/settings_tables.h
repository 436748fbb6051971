#pragma once
// The four one-record settings tables of the data directory. Each reader takes the first visible
// record; a missing table or a table without a record gives the defaults (empty texts, false, 0), so an
// empty CONFIG.DBF reads as NEWLOGIN false. A damaged table raises the engine's error.

#include <QString>
#include <array>
#include <filesystem>

namespace core {

// CONFIG.DBF
struct GeneralSettings {
    std::array<QString, 4> shipTo;                // SHIPTO1 .. SHIPTO4
    std::array<QString, 4> billTo;                // BILLTO1 .. BILLTO4
    QString dateType;                             // DATETYPE, kept but unused
    bool autoFill = false;                        // AUTOFILL, kept but unused
    bool customPO = false;                        // CUSTOMPO: print with CustomPO.RPT
    bool customWO = false;                        // CUSTOMWO: print with CustomWO.RPT
    double poTaxRate = 0;                         // PO_TAXRATE, a percentage
    bool poAutoNum = false;                       // PO_AUTONUM
    bool editWoNum = false;                       // EDIT_WONUM
    bool newLogin = false;                        // NEWLOGIN: the set-up code is accepted
    bool historyLog = false;                      // HISTORYLOG
    std::array<QString, 3> knowledgeBaseName;     // KBASENAME1 .. 3
    std::array<QString, 3> knowledgeBaseCommand;  // KBASEEXE1 .. 3
    bool poOverdue = false;                       // PO_OVERDUE
    bool woOverdue = false;                       // WO_OVERDUE

    // Knowledge-base button k (0 .. 2) is shown only when its name and its command are both set.
    bool knowledgeBaseButtonShown(int k) const;
};

// NCONFIG.DBF
struct NotificationSettings {
    QString emailType, netType, port;
    QString beepBaud, beepInit, beepDial, beepToDial, beepReturnMessage, beepDelay, beepTerminator;
    QString alphaBaud, alphaInit, alphaDial, alphaAccess, alphaPagerId, alphaMaxBlock;

    enum class MailSystem { Vim, Internet, System };
    // Exactly "VIM / cc:MAIL / NOTES" or "Internet / POP3 / SMTP" choose those; anything else, empty
    // included, the system's mail.
    MailSystem mailSystem() const;
};

// USERFLDS.DBF: the labels of the user-defined fields.
struct UserFieldCaptions {
    std::array<QString, 6>
        item;  // ITEM1 .. ITEM6: MISCTEXT1, MISCTEXT2, MISCDATE1, MISCDATE2, MISCNUM1, MISCINT1
    std::array<QString, 6> work;    // WORK1 .. WORK6: WORKSTAT ID_1 .. ID_6
    std::array<QString, 6> woText;  // WO_TEXT1 .. WO_TEXT6
    std::array<QString, 2> woDate;  // WO_DATE1, WO_DATE2
    QString woNum1, woInt1;
    std::array<QString, 4> poText;  // PO_TEXT1 .. PO_TEXT4
    std::array<QString, 2> poDate;  // PO_DATE1, PO_DATE2
    QString poNum1, poInt1;
};

// AUDITCFG.DBF: full paths of the files the agents capture; empty: no file.
struct AuditCaptureList {
    std::array<QString, 10> files;  // F1 .. F10
};

GeneralSettings readGeneralSettings(const std::filesystem::path& dataDirectory);
NotificationSettings readNotificationSettings(const std::filesystem::path& dataDirectory);
UserFieldCaptions readUserFieldCaptions(const std::filesystem::path& dataDirectory);
AuditCaptureList readAuditCaptureList(const std::filesystem::path& dataDirectory);

}  // namespace core
