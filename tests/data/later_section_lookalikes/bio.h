/*
 * Declares two printf-style functions whose format attribute names __gnu_printf__ from GCC 4.4 (4
 * * 10 + 4) on.
 */
#if __GNUC__ * 10 + __GNUC_MINOR__ >= 44
#define ossl_bio__printf__ __gnu_printf__
#else
#define ossl_bio__printf__ __printf__
#endif
#endif
#endif
int BIO_printf(BIO *bio, const char *format, ...)
    ossl_bio__attr__((__format__(ossl_bio__printf__, 2, 3)));
int BIO_vprintf(BIO *bio, const char *format, va_list args)
    ossl_bio__attr__((__format__(ossl_bio__printf__, 2, 0)));
