/* The engine's C interface for small programs that bind it by name (the audit agents): work areas
 * opened by path under an alias, field reads and writes of the current record, append and commit.
 *
 * One process-wide set of work areas; the calls act on the area opened last. Failures are reported
 * by the result (0 from sx_Use, 0 from the calls that return a success flag, an empty text or 0 from
 * the getters); at error level 1 or more, and only when the environment variable VKSX_TRACE is set
 * (not empty), the engine also writes its message to standard error.
 */
#ifndef VELKOR_SX_API_H
#define VELKOR_SX_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SX_API_BUILDING)
#define SX_EXPORT __attribute__((visibility("default")))
#else
#define SX_EXPORT
#endif

/* Open modes of sx_Use. */
#define SX_READWRITE 0
#define SX_READONLY 1
#define SX_EXCLUSIVE 2

/* Table layouts sx_Use accepts (all read as the engine's FoxPro-layout tables). */
#define SX_SDENTX 1
#define SX_SDEFOX 2
#define SX_SDENSX 3

/* Value kinds of sx_Replace. */
#define SX_R4CHARACTER 1024 /* data is a zero-terminated text for a character field */
#define SX_R4DATE 1056      /* data is a zero-terminated date text, "mm/dd/yyyy" or "YYYYMMDD" */

/* A value for sx_PutVariant: a number, or a number given as text. */
#define SX_VARIANT_NUMBER 0
#define SX_VARIANT_TEXT 1
typedef struct sx_Variant {
    int32_t kind;
    double number;
    const char* text;
} sx_Variant;

/* Sets the error level (0 silent, 1 or more: messages to standard error under VKSX_TRACE); gives the
 * previous one. */
SX_EXPORT int32_t sx_ErrorLevel(int32_t level);

/* Opens a table and makes it the current work area, positioned on its first record. Gives the work
 * area number (1 or more), or 0 when the table cannot be opened. */
SX_EXPORT int32_t sx_Use(const char* path, const char* alias, int32_t openMode, int32_t layout);

/* Closes every work area. */
SX_EXPORT void sx_CloseAll(void);

/* The date field as "mm/dd/yyyy", blanks for an empty date; "" on failure. The text stays valid until
 * the next call of the library. */
SX_EXPORT const char* sx_GetDateString(const char* field);

/* A number field as a whole number (cut toward zero); 0 on failure. */
SX_EXPORT int32_t sx_GetInteger(const char* field);

/* A logical field: -1 true, 0 false or failure. */
SX_EXPORT int32_t sx_GetLogical(const char* field);

/* The field as text (a character field without its trailing blanks); "" on failure. The text stays
 * valid until the next call of the library. */
SX_EXPORT const char* sx_GetString(const char* field);

/* Appends a blank record to the current work area and makes it current. 1 ok, 0 failure. */
SX_EXPORT int32_t sx_AppendBlank(void);

/* Stores a value in a field of the current record (see the kinds above); text longer than the field is
 * cut to its width. 1 ok, 0 failure. */
SX_EXPORT int32_t sx_Replace(const char* field, int32_t kind, const void* data);

/* Stores a number (or a number given as text) in a number field. 1 ok, 0 failure (not a number, too
 * wide for the field, not a number field). */
SX_EXPORT int32_t sx_PutVariant(const char* field, const sx_Variant* value);

/* Writes the current record of the current work area. 1 ok, 0 failure. */
SX_EXPORT int32_t sx_Commit(void);

/* Types for binding the functions by name. */
typedef int32_t (*sx_ErrorLevelFn)(int32_t);
typedef int32_t (*sx_UseFn)(const char*, const char*, int32_t, int32_t);
typedef void (*sx_CloseAllFn)(void);
typedef const char* (*sx_GetDateStringFn)(const char*);
typedef int32_t (*sx_GetIntegerFn)(const char*);
typedef int32_t (*sx_GetLogicalFn)(const char*);
typedef const char* (*sx_GetStringFn)(const char*);
typedef int32_t (*sx_AppendBlankFn)(void);
typedef int32_t (*sx_ReplaceFn)(const char*, int32_t, const void*);
typedef int32_t (*sx_PutVariantFn)(const char*, const sx_Variant*);
typedef int32_t (*sx_CommitFn)(void);

#ifdef __cplusplus
}
#endif

#endif
