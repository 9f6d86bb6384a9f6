/*
 * The crypto layer: keys, OpenPGP and CMS jobs, X.509, random bytes, sockets and TLS.
 *
 * A function that can fail returns 0 or one of the codes in <vyr/sdk/errors.h>. Every call runs on
 * the caller's thread; a context and the objects made with it serve one thread at a time.
 */

#ifndef VYR_SDK_H
#define VYR_SDK_H

#include <vyr/sdk/context.h>
#include <vyr/sdk/errors.h>
#include <vyr/sdk/jobs.h>
#include <vyr/sdk/keys.h>
#include <vyr/sdk/memory.h>
#include <vyr/sdk/options.h>
#include <vyr/sdk/sockets.h>
#include <vyr/sdk/tls.h>
#include <vyr/sdk/x509.h>

#endif
