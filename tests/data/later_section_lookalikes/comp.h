#endif

#ifdef __cplusplus
}
#endif
#endif
#endif

