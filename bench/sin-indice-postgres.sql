-- comparar.sh --sin-indice on PostgreSQL: V_Mv_CpteInsumos without its primary key, unique
-- or exclusion constraints and without any index, whatever their names. The heap is not
-- touched, so its order (ctid), the order the program reads line items in, stays the
-- loading order.
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT conname FROM pg_constraint
             WHERE conrelid = 'v_mv_cpteinsumos'::regclass AND contype IN ('p', 'u', 'x') LOOP
        EXECUTE format('ALTER TABLE v_mv_cpteinsumos DROP CONSTRAINT %I', r.conname);
    END LOOP;
    FOR r IN SELECT indexrelid::regclass AS indice FROM pg_index
             WHERE indrelid = 'v_mv_cpteinsumos'::regclass LOOP
        EXECUTE format('DROP INDEX %s', r.indice);
    END LOOP;
END
$$;
