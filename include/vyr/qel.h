/*
 * The C interface of the key service client: connections, logins, managed keys and data, searches,
 * and encoding and decoding with managed keys.
 *
 * Every function returns 0 or one of the codes in <vyr/sdk/errors.h>, and writes its out-parameters
 * only on success. Text comes in UTF-8 (`_UTF8`) or zero-terminated UTF-16 (`_UTF16`) twins.
 */

#ifndef VYR_QEL_H
#define VYR_QEL_H

#include <vyr/sdk.h>

#include <vyr/qel/certificates.h>
#include <vyr/qel/coding.h>
#include <vyr/qel/connection.h>
#include <vyr/qel/consumer.h>
#include <vyr/qel/filter.h>
#include <vyr/qel/handles.h>
#include <vyr/qel/library.h>
#include <vyr/qel/lists.h>
#include <vyr/qel/mak.h>
#include <vyr/qel/mek.h>
#include <vyr/qel/mekseries.h>
#include <vyr/qel/msd.h>
#include <vyr/qel/search.h>
#include <vyr/qel/values.h>

#endif
