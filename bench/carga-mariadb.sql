-- Workload for comparar.sh on MariaDB, the same rows as carga-sqlite.sql and
-- carga-postgres.sql. @COMPROBANTES@ is replaced by the number of voucher headers (a multiple
-- of 4). Voucher v is an invoice (FA) when v % 4 = 2, a delivery note that already has one
-- movement when v % 4 = 0, and a pending delivery note otherwise; every voucher has 5 line
-- items. The numbers come from the server's SEQUENCE engine (seq_1_to_N); the client must
-- send this file as utf8mb4 (the descriptions hold accented letters).
INSERT INTO V_MV_Cpte (TC, IDCOMPROBANTE, IdComplemento, FECHA, ANULADA, Cuenta)
SELECT IF(v.seq % 4 = 2, 'FA', 'RM'), CONCAT('0001-', LPAD(v.seq, 8, '0')), 1,
       CONCAT('2004-', LPAD(1 + v.seq % 12, 2, '0'), '-', LPAD(1 + v.seq % 28, 2, '0'), ' 10:00:00'),
       0, CONCAT('CLI-', LPAD(v.seq % 997, 5, '0'))
FROM seq_1_to_@COMPROBANTES@ v;

-- Voucher by voucher, line by line. The clustered index is the primary key, so the rows lie
-- in (TC, IdComprobante, IdComplemento, Renglon) order whatever the order they come in.
INSERT INTO V_Mv_CpteInsumos (TC, IdComprobante, IdComplemento, Renglon, IdArticulo, Descripcion,
                              IdUnidad, Cantidad, Costo, Importe, CLASEPRECIO)
SELECT IF(v.seq % 4 = 2, 'FA', 'RM'), CONCAT('0001-', LPAD(v.seq, 8, '0')), 1, i.seq,
       CONCAT('ART-', LPAD((v.seq * 7 + i.seq) % 5000, 5, '0')),
       CONCAT('Artículo ', v.seq, ' renglón ', i.seq), 'UN', (v.seq % 13) + i.seq * 0.25, 10.5,
       12.75, 1
FROM seq_1_to_@COMPROBANTES@ v, seq_1_to_5 i
ORDER BY v.seq, i.seq;

-- The movement that keeps every fourth delivery note out of the selection.
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, CANTIDAD)
SELECT 'RM', CONCAT('0001-', LPAD(v.seq, 8, '0')), 1, 1, '2004-01-01 00:00:00', 'X', -1
FROM seq_4_to_@COMPROBANTES@_step_4 v;
