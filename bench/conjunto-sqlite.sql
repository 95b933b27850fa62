-- The same movements as remitos-stock writes, in one statement: the program's own selection
-- of pending delivery notes, joined to their line items on TC and IdComprobante only (as the
-- program selects them), numbered 1, 2, 3 ... per voucher in rowid order, which is the order
-- the program's unordered line-item selection returns them in.
INSERT INTO V_MV_STOCK (TC, IDCOMPROBANTE, IDCOMPLEMENTO, SECUENCIA, FECHA, IDARTICULO, DESCRIPCION,
                        IDUNIDAD, CANTIDAD, COSTO, PRECIOVENTA, CLASEPRECIO, IDDEPOSITO,
                        IDMOTIVOSTOCK, CUENTAPROVEEDOR)
SELECT c.TC, c.IDCOMPROBANTE, c.IdComplemento,
       ROW_NUMBER() OVER (PARTITION BY c.TC, c.IDCOMPROBANTE, c.IdComplemento ORDER BY i.rowid),
       c.FECHA, i.IdArticulo, i.Descripcion, i.IdUnidad, -i.Cantidad, i.Costo, i.Importe,
       i.CLASEPRECIO, '   1', '   1', c.Cuenta
FROM (SELECT V_MV_Cpte.*
      FROM V_MV_Cpte LEFT OUTER JOIN V_MV_Stock
        ON V_MV_Cpte.IdComplemento = V_MV_Stock.IdComplemento AND V_MV_Cpte.TC = V_MV_Stock.TC
       AND V_MV_Cpte.IDCOMPROBANTE = V_MV_Stock.IDCOMPROBANTE
      WHERE (V_MV_Stock.TC IS NULL) AND V_MV_Cpte.TC = 'RM' AND (V_MV_Cpte.FECHA > '01/03/2003')
        AND (V_MV_Cpte.ANULADA = 0)) c
JOIN V_Mv_CpteInsumos i ON i.TC = c.TC AND i.IdComprobante = c.IDCOMPROBANTE;
