-- Workload for comparar.sh on SQLite. @COMPROBANTES@ is replaced by the number of voucher
-- headers (a multiple of 4). Voucher v is an invoice (FA) when v % 4 = 2, a delivery note that
-- already has one movement when v % 4 = 0, and a pending delivery note otherwise; every
-- voucher has 5 line items, so half the vouchers are pending and give 5 movements each.
-- Run it with remitos-base, which registers the FECHA collation of the date columns.
WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < @COMPROBANTES@)
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
SELECT CASE WHEN v % 4 = 2 THEN 'FA' ELSE 'RM' END, printf('0001-%08d', v), 1,
       printf('2004-%02d-%02d 10:00:00', 1 + v % 12, 1 + v % 28), 0, printf('CLI-%05d', v % 997)
FROM n;

WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < @COMPROBANTES@),
 r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 5)
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Descripcion,
                              IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
SELECT CASE WHEN v % 4 = 2 THEN 'FA' ELSE 'RM' END, printf('0001-%08d', v), 1, i,
       printf('ART-%05d', (v * 7 + i) % 5000), printf('Artículo %d renglón %d', v, i), 'UN',
       (v % 13) + i * 0.25, 10.5, 12.75, 1
FROM n, r;

-- The movement that keeps every fourth delivery note out of the selection.
WITH RECURSIVE n(v) AS (SELECT 4 UNION ALL SELECT v + 4 FROM n WHERE v < @COMPROBANTES@)
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, CANTIDAD)
SELECT 'RM', printf('0001-%08d', v), 1, 1, '2004-01-01 00:00:00', 'X', -1 FROM n;
