#pragma once
// What the vendor's "&Web Site" button may hand the desktop opener: a web address and nothing else. The
// field is typed by anyone who edits vendors, and the opener would run a local program or open any
// file or scheme it is given.

#include <QString>
#include <optional>

namespace admin {

// The address to open for the typed text: an http:// or https:// address as it stands, a bare host
// name ("www.example.com", with an optional port and path) with "http://" put in front. nullopt for
// anything else: another scheme, a local file name.
std::optional<QString> webAddress(const QString& typed);

}  // namespace admin
