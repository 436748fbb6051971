#include "core/fts_wrapper.h"

#include <QByteArray>
#include <QFile>

#include "platform/fts/fts.h"

namespace core {

TFts::TFts(QObject* owner) : QObject(owner) {}

TFts::~TFts() {
    if (open_)
        fts::FtsClose(handle_);
}

int TFts::Open(const QString& fileName, int mode, int flags) {
    if (open_)
        Close();
    handle_ = fts::FtsOpen(QFile::encodeName(fileName).constData(), mode, flags);
    open_ = handle_ >= 0;
    return handle_;
}

int TFts::CreateIndex(const QString& fileName, int param1, int param2, int param3, int param4) {
    if (open_)
        Close();
    handle_ = fts::FtsCreate(QFile::encodeName(fileName).constData(), param1, param2, param3, param4);
    open_ = handle_ >= 0;
    return handle_;
}

int TFts::Add(const QString& text) {
    return fts::FtsAdd(handle_, text.toUtf8().constData());
}

int TFts::Replace(const QString& text, int recNo) {
    return fts::FtsReplace(handle_, text.toUtf8().constData(), recNo);
}

int TFts::Delete(int recNo) {
    return fts::FtsDelete(handle_, recNo);
}

int TFts::Pad(int count) {
    return fts::FtsPad(handle_, count);
}

int TFts::NumRecs() {
    return fts::FtsNumRecs(handle_);
}

int TFts::SetSearch(const QString& words) {
    return fts::FtsSet(handle_, words.toUtf8().constData());
}

int TFts::NextRec() {
    return fts::FtsNextRec(handle_);
}

int TFts::HitsLeft() {
    return fts::FtsHitsLeft(handle_);
}

int TFts::NextRecs(int* recNos, int capacity) {
    return fts::FtsNextRecs(handle_, recNos, capacity);
}

int TFts::LastRecs(int* recNos, int capacity) {
    return fts::FtsLastRecs(handle_, recNos, capacity);
}

int TFts::Verify(const QString& text, const QString& words, FtsVerifyMode mode) {
    return fts::FtsVerify(handle_, text.toUtf8().constData(), words.toUtf8().constData(),
                          static_cast<int>(mode) + 1);
}

int TFts::Close() {
    open_ = false;
    return fts::FtsClose(handle_);
}

}  // namespace core
