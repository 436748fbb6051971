#include "core/settings_tables.h"

#include <functional>
#include <memory>
#include <string>

#include "core/windows1252.h"
#include "platform/xbase/file_names.h"
#include "platform/xbase/table.h"

namespace core {

namespace {

// The first visible record of a settings table, read field by field by name. A field the table lacks
// (a table of an older layout) reads as blank.
class FirstRecord {
public:
    FirstRecord(const std::filesystem::path& dataDirectory, const char* fileName) {
        const std::string path = (dataDirectory / fileName).string();
        if (!xbase::fileExists(path))
            return;
        table_ = xbase::Table::open(path, {.readOnly = true});
        table_->top();
        if (table_->eof())
            table_.reset();
    }

    QString text(const std::string& field) const {
        const int i = index(field);
        return i < 0 ? QString() : fromWindows1252(table_->getString(i));
    }
    bool logical(const std::string& field) const {
        const int i = index(field);
        return i >= 0 && table_->getLogical(i);
    }
    double number(const std::string& field) const {
        const int i = index(field);
        return i < 0 ? 0 : table_->getNumber(i);
    }
    template <size_t N>
    void texts(std::array<QString, N>& out, const std::string& stem, int first = 1) const {
        for (size_t k = 0; k < N; ++k)
            out[k] = text(stem + std::to_string(first + static_cast<int>(k)));
    }

private:
    int index(const std::string& field) const { return table_ ? table_->fieldIndex(field) : -1; }
    std::unique_ptr<xbase::Table> table_;
};

}  // namespace

bool GeneralSettings::knowledgeBaseButtonShown(int k) const {
    return k >= 0 && k < 3 && !knowledgeBaseName[k].trimmed().isEmpty() &&
           !knowledgeBaseCommand[k].trimmed().isEmpty();
}

NotificationSettings::MailSystem NotificationSettings::mailSystem() const {
    if (emailType == QLatin1String("VIM / cc:MAIL / NOTES"))
        return MailSystem::Vim;
    if (emailType == QLatin1String("Internet / POP3 / SMTP"))
        return MailSystem::Internet;
    return MailSystem::System;
}

GeneralSettings readGeneralSettings(const std::filesystem::path& dataDirectory) {
    const FirstRecord r(dataDirectory, "CONFIG.DBF");
    GeneralSettings s;
    r.texts(s.shipTo, "SHIPTO");
    r.texts(s.billTo, "BILLTO");
    s.dateType = r.text("DATETYPE");
    s.autoFill = r.logical("AUTOFILL");
    s.customPO = r.logical("CUSTOMPO");
    s.customWO = r.logical("CUSTOMWO");
    s.poTaxRate = r.number("PO_TAXRATE");
    s.poAutoNum = r.logical("PO_AUTONUM");
    s.editWoNum = r.logical("EDIT_WONUM");
    s.newLogin = r.logical("NEWLOGIN");
    s.historyLog = r.logical("HISTORYLOG");
    r.texts(s.knowledgeBaseName, "KBASENAME");
    r.texts(s.knowledgeBaseCommand, "KBASEEXE");
    s.poOverdue = r.logical("PO_OVERDUE");
    s.woOverdue = r.logical("WO_OVERDUE");
    return s;
}

NotificationSettings readNotificationSettings(const std::filesystem::path& dataDirectory) {
    const FirstRecord r(dataDirectory, "NCONFIG.DBF");
    NotificationSettings s;
    s.emailType = r.text("EMAILTYPE");
    s.netType = r.text("NETTYPE");
    s.port = r.text("PORT");
    s.beepBaud = r.text("BEEPBAUD");
    s.beepInit = r.text("BEEPINITST");
    s.beepDial = r.text("BEEPDIALST");
    s.beepToDial = r.text("BEEPTODIAL");
    s.beepReturnMessage = r.text("BEEPRETMSG");
    s.beepDelay = r.text("BEEPDELAY");
    s.beepTerminator = r.text("BEEPTERMST");
    s.alphaBaud = r.text("ALPHBAUD");
    s.alphaInit = r.text("ALPHINITST");
    s.alphaDial = r.text("ALPHDIALST");
    s.alphaAccess = r.text("ALPHACCESS");
    s.alphaPagerId = r.text("ALPHPAGEID");
    s.alphaMaxBlock = r.text("ALPHMAXBLK");
    return s;
}

UserFieldCaptions readUserFieldCaptions(const std::filesystem::path& dataDirectory) {
    const FirstRecord r(dataDirectory, "USERFLDS.DBF");
    UserFieldCaptions c;
    r.texts(c.item, "ITEM");
    r.texts(c.work, "WORK");
    r.texts(c.woText, "WO_TEXT");
    r.texts(c.woDate, "WO_DATE");
    c.woNum1 = r.text("WO_NUM1");
    c.woInt1 = r.text("WO_INT1");
    r.texts(c.poText, "PO_TEXT");
    r.texts(c.poDate, "PO_DATE");
    c.poNum1 = r.text("PO_NUM1");
    c.poInt1 = r.text("PO_INT1");
    return c;
}

AuditCaptureList readAuditCaptureList(const std::filesystem::path& dataDirectory) {
    const FirstRecord r(dataDirectory, "AUDITCFG.DBF");
    AuditCaptureList list;
    r.texts(list.files, "F");
    return list;
}

}  // namespace core
