// A TLS server for tests on 127.0.0.1 with a certificate that it signs itself, so no client
// that checks its peer trusts it. It answers each completed handshake with one fixed reply.
#pragma once

#include "LoopbackListener.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <string>
#include <thread>

namespace testsupport {

class LocalTlsServer
{
public:
    // The context, key and certificate are complete before the thread starts, since serve uses the
    // context without a lock.
    explicit LocalTlsServer(std::string reply) : reply_(std::move(reply))
    {
        context_ = SSL_CTX_new(TLS_server_method());
        key_ = EVP_EC_gen("P-256");
        certificate_ = selfSigned(key_);
        SSL_CTX_use_certificate(context_, certificate_);
        SSL_CTX_use_PrivateKey(context_, key_);
        thread_ = std::thread([this] { serve(); });
    }

    ~LocalTlsServer()
    {
        // The thread must have ended before anything is freed, as it may still be creating
        // connections from the context. The context holds its own references to the key and the
        // certificate, so all three are released separately.
        stop_ = true;
        thread_.join();
        X509_free(certificate_);
        EVP_PKEY_free(key_);
        SSL_CTX_free(context_);
    }

    int port() const { return listener_.port(); }
    int handshakes() const { return handshakes_.load(); }
    // Counts handshakes that did not complete for whatever reason, including a client that
    // connects and then stays silent until the receive limit.
    int refusedHandshakes() const { return refused_.load(); }

    // The reply of a client that trusts any certificate: shows that the server itself works.
    std::string fetchWithoutChecks() const
    {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        // Lets the handshake go through although nothing vouches for the self-signed certificate.
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopbackAddress(port());
        std::string received;
        // When connecting or the handshake fails, the result is an empty string.
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
            SSL* ssl = SSL_new(context);
            SSL_set_fd(ssl, s);
            if (SSL_connect(ssl) == 1) {
                const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
                SSL_write(ssl, request.data(), static_cast<int>(request.size()));
                char buffer[4096];
                int n = 0;
                // Reads until the server ends the session, not up to a content length, so the
                // result is the whole fixed reply.
                while ((n = SSL_read(ssl, buffer, sizeof(buffer))) > 0)
                    received.append(buffer, static_cast<size_t>(n));
            }
            SSL_free(ssl);
        }
        ::close(s);
        SSL_CTX_free(context);
        return received;
    }

private:
    // The caller owns the returned certificate and frees it; the destructor does so here.
    static X509* selfSigned(EVP_PKEY* key)
    {
        X509* certificate = X509_new();
        // The field counts from zero, so 2 means an X.509 version 3 certificate.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        // Valid from now for 3600 seconds, one hour, so a server object must not be used longer
        // than that.
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        // Points into the certificate and must not be freed on its own.
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        // Issuer and subject are the same, and the signature below is made with the certificate's
        // own key. Signing comes last because it covers the fields set before it.
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
        return certificate;
    }

    // Handles one client after another on a single thread, so a slow client delays the next one
    // and also the destructor's join.
    void serve()
    {
        while (!stop_) {
            const int client = listener_.acceptWithin(50);
            if (client < 0)
                continue;
            // Without this two-second receive limit, a client that connects and sends nothing
            // would block the handshake or the read for good, and the destructor would never
            // return.
            timeval limit{2, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
            SSL* ssl = SSL_new(context_);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                // Counted before the reply is written, so a client that has read the reply also
                // finds its handshake in the count.
                ++handshakes_;
                std::string request;
                char buffer[2048];
                int n = 0;
                // The text is tested before reading, so no further read waits for a client that
                // has already sent its whole head. If a read fails, the loop ends and the reply is
                // still tried.
                while (request.find("\r\n\r\n") == std::string::npos &&
                       (n = SSL_read(ssl, buffer, sizeof(buffer))) > 0)
                    request.append(buffer, static_cast<size_t>(n));
                SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
                // Tells the client that the session is over, which ends a read loop such as the
                // one in fetchWithoutChecks.
                SSL_shutdown(ssl);
            } else {
                ++refused_;
                // OpenSSL keeps errors in a queue for each thread. Entries left from this client
                // could be taken for errors of the next one.
                ERR_clear_error();
            }
            SSL_free(ssl);
            ::close(client);
        }
    }

    std::string reply_;
    SSL_CTX* context_ = nullptr;
    EVP_PKEY* key_ = nullptr;
    X509* certificate_ = nullptr;
    LoopbackListener listener_;
    std::thread thread_;
    // Written by the destructor while the serving thread reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::atomic<int> handshakes_{0};
    std::atomic<int> refused_{0};
};

}  // namespace testsupport
