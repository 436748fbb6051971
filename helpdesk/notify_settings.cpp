#include "helpdesk/notify_settings.h"

#include <string>

namespace helpdesk {

namespace {

// Stored character fields end in blanks; a field of blanks only is empty.
QString value(const QString& field) {
    QString text = field;
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

QString orDefault(const QString& own, const QString& fallback) {
    const QString mine = value(own);
    return mine.trimmed().isEmpty() ? value(fallback) : mine;
}

}  // namespace

AlphaPageSettings alphaPageSettings(const StaffPaging& staff, const NotifyConfig& config) {
    AlphaPageSettings s;
    s.port = orDefault(staff.port, config.port);
    s.speed = value(config.alphaBaud);
    s.initString = value(config.alphaInit);
    s.dialString = value(config.alphaDial);
    s.accessNumber = orDefault(staff.accessId, config.alphaAccess);
    s.pagerId = orDefault(staff.pagerId, config.alphaPagerId);
    s.maxBlock = value(config.alphaMaxBlock);
    return s;
}

BeeperSettings beeperSettings(const StaffPaging& staff, const NotifyConfig& config) {
    BeeperSettings s;
    s.port = orDefault(staff.port, config.port);
    s.speed = value(config.beepBaud);
    s.initString = value(config.beepInit);
    s.dialString = value(config.beepDial);
    s.beeperNumber = orDefault(staff.beeper, config.beepToDial);
    s.delay = value(config.beepDelay);
    s.displayNumber = orDefault(staff.beepRetMsg, config.beepReturnMessage);
    s.terminator = value(config.beepTerminator);
    return s;
}

QStringList alphaPageArguments(const AlphaPageSettings& s, const QString& pagerId, const QString& message) {
    return {s.port,  s.speed,    s.initString, s.dialString, s.accessNumber,
            pagerId, s.maxBlock, message,      QString()};
}

QStringList beeperArguments(const BeeperSettings& s, const QString& beeperNumber,
                            const QString& displayNumber) {
    return {s.port,       QStringLiteral("B") + s.speed,
            s.initString, s.dialString,
            s.terminator, beeperNumber,
            s.delay,      displayNumber,
            QString()};
}

QString sendPage(const QStringList& arguments) {
    return sendPage(arguments, pager::PagerTimings{});
}

QString sendPage(const QStringList& arguments, const pager::PagerTimings& timings) {
    std::string a[9];
    for (int i = 0; i < 9 && i < arguments.size(); ++i)
        a[i] = arguments[i].toStdString();
    std::string result;
    pager::PowerPage(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], result, timings);
    return QString::fromStdString(result);
}

QString alphaPageMessage(const QString& woNumber, const QString& task) {
    return QStringLiteral("W0 # ") + woNumber + QStringLiteral(" - ") + task;
}

QString workOrderCaption(const QString& woNumber, const QString& task) {
    return QStringLiteral("WO # ") + woNumber + QStringLiteral(" - ") + task;
}

}  // namespace helpdesk
