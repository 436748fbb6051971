#pragma once
// The full-text index library: numbered text entries in one file, searched by words.
//
// Entries are numbered 1, 2, ... in the order they are added; deleting an entry empties it but keeps
// the numbering, so entry k can stay tied to record k of a table. Matching ignores letter case.
// Every call returns an integer: a negative result is one of the error numbers below.
//
// Several processes (workstations on a shared directory) may use one index file. An index opened for
// updating holds the file's write lock from the open until it is closed, so a count-then-add sequence
// is atomic; an open that cannot get the lock within the busy time-out fails with FtsErrLocked
// instead of waiting longer. An index opened for searching takes no lock beyond the moment of a query.
//
// Closing an index opened for searching keeps its connection and prepared statements, idle and holding
// no lock, for the next search of the same file in this process; an open finds the file anew by name
// each time, so a file renamed into place meanwhile (a rebuild) or removed is seen as such.
//
// Texts, words and file names are UTF-8. File names are at most 255 bytes, may use `\` as the
// separator, and are matched against the directory's entries without regard to case; a new index
// file keeps the spelling it is created with.

namespace fts {

// Open modes.
inline constexpr int FtsModeUpdate = 64;   // add, replace, delete; holds the write lock until closed
inline constexpr int FtsModeSearch = 128;  // search and verify only

// Verify modes: how the words of FtsVerify must occur in the text.
inline constexpr int FtsVerifyAnyWord = 1;    // at least one of the words
inline constexpr int FtsVerifyPhrase = 2;     // the words next to each other, in order
inline constexpr int FtsVerifyAllWords = 3;   // every word, anywhere (a group joined with And)
inline constexpr int FtsVerifyWordGroup = 4;  // every word, anywhere (a single group)

// Error numbers.
inline constexpr int FtsErrNoFile = -1;     // no index file under that name
inline constexpr int FtsErrOpen = -2;       // the file exists but cannot be opened or created
inline constexpr int FtsErrLocked = -3;     // another user holds the index; try again later
inline constexpr int FtsErrBadHandle = -4;  // no open index with that handle
inline constexpr int FtsErrArgument = -5;   // a null text, a name too long, an unknown mode
inline constexpr int FtsErrNoEntry = -6;    // no entry with that number
inline constexpr int FtsErrReadOnly = -7;   // the index was opened for searching only
inline constexpr int FtsErrNotIndex = -8;   // the file is not a full-text index of ours, or damaged
inline constexpr int FtsErrIo = -9;         // reading or writing the file failed

inline constexpr int FtsMaxNameLength = 255;

// Opens an existing index; the result is a handle (0 or more) or an error number.
int FtsOpen(const char* name, int mode, int flags);

// Creates a new, empty index under `name` (an existing index of that name is emptied, a file that is no
// index is replaced) and opens it for updating. The four parameters are kept in the file for reference
// only: they do not change how the index behaves.
int FtsCreate(const char* name, int param1, int param2, int param3, int param4);

// Adds `text` as the next entry; the result is the new entry's number (1 or more).
int FtsAdd(int handle, const char* text);

// Makes entry `recno` (1 .. FtsNumRecs) hold `text`; the result is `recno`.
int FtsReplace(int handle, const char* text, int recno);

// Empties entry `recno` so that it matches no search; the numbering of later entries is kept.
int FtsDelete(int handle, int recno);

// Adds empty entries (as FtsAdd of an empty text) until the index holds `count`; the result is the
// number of entries. A caller with many to add calls it with a growing count, showing progress between.
int FtsPad(int handle, int count);

// The number of entries, deleted ones included.
int FtsNumRecs(int handle);

// Sets up a search for the entries that contain every one of the blank-separated words (a word
// ending in '*' matches as a prefix). 1: the search is set; 0: the words hold nothing to search for.
int FtsSet(int handle, const char* words);

// The number of the next entry found by the search, in ascending order; 0 when there is none.
int FtsNextRec(int handle);

// The entries found by the search and not handed out yet.
int FtsHitsLeft(int handle);

// Hands out the next entries found (as FtsNextRec would, one after the other) into `recnos`, at most
// `capacity` of them; the result is how many, 0 when none is left.
int FtsNextRecs(int handle, int* recnos, int capacity);

// As FtsNextRecs from the other end: the entries found and not handed out yet, the highest number
// first, at most `capacity` of them; 0 when none is left. Both ends may be taken from one search.
int FtsLastRecs(int handle, int* recnos, int capacity);

// 1 when `text` satisfies `words` under `mode` (one of FtsVerify...), 0 when it does not.
int FtsVerify(int handle, const char* text, const char* words, int mode);

// Closes the index. An index opened for updating keeps its changes (result 0) unless writing them
// failed, in which case they are all dropped and the result is an error number.
int FtsClose(int handle);

// How long an open or a write waits for another user's lock before it gives up (milliseconds,
// default 2000). Applies to the indexes opened afterwards.
void FtsSetBusyTimeout(int milliseconds);
int FtsBusyTimeout();

}  // namespace fts
