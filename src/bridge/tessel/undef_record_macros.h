// Ends one reading of a record definition file (see define_records.h). No include guard.
#undef TS_RECORD
#undef TS_RECORD_ON
#undef TS_FIELD
#undef TS_PAD
#undef TS_EXTRA
#undef TS_END
